// The pieces' turns at the shared writers.
#include "piece_order.h"

#include "streams/check.h"

#include <utility>

namespace {

// The error a worker's writer keeps when its piece will never have a turn:
// no system error number, and never seen outside the worker.
constexpr int no_turn = -1;

} // namespace

PieceOrder::PieceOrder(Writer& shared_output, Writer& shared_messages, std::span<const Spool> pool)
    : output(shared_output), messages(shared_messages), ring_size_(pool.size()) {
    CATPATH_CHECK(!pool.empty() && pool.size() <= max_spools);
    for (const Spool& spool : pool)
        put_back(spool);
}

// Under the mutex.
void PieceOrder::put_back(Spool spool) {
    CATPATH_CHECK(free_count_ < ring_size_);
    free_[free_count_++] = spool;
}

bool PieceOrder::take_spool(Spool& spool) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return free_count_ > 0 || ended(); });
    if (ended())
        return false;
    spool = free_[--free_count_];
    return true;
}

void PieceOrder::give_back(Spool spool) {
    {
        std::lock_guard lock(mutex_);
        put_back(spool);
    }
    changed_.notify_all();
}

bool PieceOrder::wait_for_turn(PieceNumber piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return turn_ == piece || ended(); });
    return turn_ == piece && !ended();
}

void PieceOrder::finish(PieceNumber piece, Spool spool, std::string_view output_left,
                        std::string_view messages_left, const PieceEnd& end) {
    std::unique_lock lock(mutex_);
    if (ended()) {
        // Nothing of a piece after the run's end is written.
        put_back(spool);
    } else {
        HandedOver& place = ring_[static_cast<std::size_t>(piece % ring_size_)];
        CATPATH_CHECK(!place.waiting && piece - turn_ < ring_size_);
        place = {spool, output_left, messages_left, end, true};
        if (piece == turn_)
            write_handed_over(lock);
    }
    lock.unlock();
    changed_.notify_all();
}

// Writes the pieces handed over, from the one whose turn it is, while they
// follow one another.  The mutex is let go while the texts are written:
// nothing else writes in a turn that is not its own.
void PieceOrder::write_handed_over(std::unique_lock<std::mutex>& lock) {
    auto turn_place = [&] { return &ring_[static_cast<std::size_t>(turn_ % ring_size_)]; };
    for (HandedOver* place = turn_place(); place->waiting && !ended(); place = turn_place()) {
        const HandedOver piece = *place;
        place->waiting = false;
        lock.unlock();
        output.write(piece.output);
        messages.write(piece.messages);
        const bool failed = output.error() != 0 || messages.error() != 0;
        lock.lock();
        put_back(piece.spool);
        last_end_ = piece.end;
        turn_.store(turn_ + 1, std::memory_order_release);
        if (piece.end.ends_run || failed)
            ended_.store(true, std::memory_order_relaxed);
        changed_.notify_all();
    }
    if (ended()) {
        for (std::size_t i = 0; i < ring_size_; ++i) {
            if (ring_[i].waiting) {
                ring_[i].waiting = false;
                put_back(ring_[i].spool);
            }
        }
    }
}

PieceEnd PieceOrder::last_end() const {
    std::lock_guard lock(mutex_);
    return last_end_;
}

void PieceWriters::start(PieceNumber piece, Spool spool) {
    piece_ = piece;
    spool_ = spool;
    output = Writer(write_in_own_turn, &output_sink_, spool.output, output_bytes_, LineBreak::lf,
                    Flush::at_block_end);
    messages = Writer(write_in_own_turn, &message_sink_, spool.messages, message_bytes_,
                      LineBreak::lf, Flush::at_block_end);
}

void PieceWriters::flush_in_turn() {
    if (order_.has_turn(piece_)) {
        output.flush();
        messages.flush();
    }
}

void PieceWriters::finish(const PieceEnd& end) {
    PieceEnd ending = end;
    ending.ends_run = ending.ends_run || failed();
    order_.finish(piece_, spool_, output.gathered(), messages.gathered(), ending);
}

bool PieceWriters::write_in_own_turn(void* sink, const char* data, std::size_t size, int* error) {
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
