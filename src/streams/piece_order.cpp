// The pieces' turns at the shared writers.
#include "piece_order.h"

#include "check.h"

namespace {

// The error a worker's writer keeps when its piece will never have a turn:
// no system error number, and never seen outside the worker.
constexpr int no_turn = -1;

} // namespace

bool PieceOrder::wait_for_turn(std::size_t piece) {
    std::unique_lock lock(mutex_);
    turn_changed_.wait(lock, [&] { return turn_ == piece || ended(); });
    // Ending the run still advances turn_, so the match alone is not enough: after piece 3 ends
    // the run, piece 4 finds turn_ == 4 and must still get false.
    return turn_ == piece && !ended();
}

void PieceOrder::end_turn(std::size_t piece, const PieceEnd& end) {
    {
        std::unique_lock lock(mutex_);
        // A piece whose blocks never had to be written has not waited yet, so its turn may still
        // be ahead here.
        turn_changed_.wait(lock, [&] { return turn_ == piece || ended(); });
        if (turn_ != piece || ended())
            return;
        last_end_ = end;
        ++turn_;
        if (end.ends_run)
            ended_.store(true, std::memory_order_relaxed);
    }
    // Waiters want different pieces; waking just one could pick the wrong worker and leave the
    // right one asleep.
    turn_changed_.notify_all();
}

PieceEnd PieceOrder::last_end() const {
    std::lock_guard lock(mutex_);
    return last_end_;
}

void PieceWriters::start(std::size_t piece) {
    piece_ = piece;
    output = Writer(write_in_turn, &output_sink_, output_block_, output_bytes_, LineEnd::lf,
                    Flush::at_block_end);
    messages = Writer(write_in_turn, &message_sink_, message_block_, message_bytes_, LineEnd::lf,
                      Flush::at_block_end);
}

void PieceWriters::flush() {
    output.flush();
    messages.flush();
}

// mutex_ is not held during the shared write: having the turn keeps other workers out, so flush()
// must come before end_turn().
bool PieceWriters::write_in_turn(void* sink, const char* data, std::size_t size, int* error) {
    const Sink& to = *static_cast<const Sink*>(sink);
    if (!to.writers->order_.wait_for_turn(to.writers->piece_)) {
        *error = no_turn;
        return false;
    }
    to.shared->write({data, size});
    *error = to.shared->error();
    CATPATH_CHECK(*error != no_turn);
    return *error == 0;
}
