// Workers take a spool, then the next piece: each cuts its piece with a
// reader of its own into the spool, and gives it to the order.
//
// Everything a run needs is set up before any piece is cut: one allocation
// for the workers' state, their readers' buffers and the spools, and the
// helper threads, which wait at a gate until the calling thread has
// started them all.  What the system refuses there makes the run one
// worker fewer, or, when no helper starts or the memory is refused, no run
// at all.  Nothing here throws (an exception needs memory, the very thing
// that may be short), and once the gate opens nothing is allocated.
#include "piece_run.h"

#include "os/os.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

namespace {

// What every worker shares: the file, the next piece to take, and the order
// the pieces are written in.
struct SharedWork {
    const RunOptions& options;
    const SplitFile& file;
    Kernels kernels;
    PieceNumber pieces;
    PieceOrder& order;
    PieceLeads& leads;
    std::atomic<PieceNumber> next_piece{0};
    EmptyPieces empty;
};

// One worker's reader buffer and writers.
struct Worker {
    Worker(SharedWork& work, char* buffer, std::size_t size)
        : reader_buffer(buffer), reader_bytes(size),
          writers(work.order, work.file.spool_output_bytes, work.file.spool_message_bytes) {}

    char* reader_buffer; // zeroed: a search may read bytes no read has reached
    std::size_t reader_bytes;
    PieceWriters writers;
};

void cut_piece(SharedWork& work, Worker& worker, PieceNumber piece, Spool spool) {
    PieceReader reader(work.file, piece, work.empty, work.leads, worker.reader_buffer,
                       worker.reader_bytes);
    PieceWriters& writers = worker.writers;
    writers.start(piece, spool);
    RecordRegion region;
    while (!writers.failed() && !work.order.ended() && reader.next_region(region)) {
        reader.consume(
            cut_records(region, work.options, writers.output, writers.messages, work.kernels));
        // In its turn a piece writes as it goes: its blocks are reused
        // while they are still in the processor's cache.
        writers.flush_in_turn();
    }
    writers.finish(reader.end());
}

void run_worker(SharedWork& work, Worker& worker) {
    Spool spool;
    while (work.order.take_spool(spool)) {
        const PieceNumber piece = work.next_piece.fetch_add(1);
        if (piece >= work.pieces) {
            work.order.give_back(spool);
            return;
        }
        cut_piece(work, worker, piece, spool);
    }
}

// Where the helpers wait until the calling thread has started them all:
// then every worker cuts pieces, or, when the run is called off, none.
class StartGate {
  public:
    // False when the run is called off.
    bool wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return state_ != State::shut; });
        return state_ == State::open;
    }

    void settle(bool run) {
        {
            std::lock_guard lock(mutex_);
            state_ = run ? State::open : State::called_off;
        }
        opened_.notify_all();
    }

  private:
    enum class State { shut, open, called_off };
    std::mutex mutex_;
    std::condition_variable opened_;
    State state_ = State::shut;
};

// The memory of a run: every worker's state and the leads' notes, then
// every worker's reader buffer, then every spool's two blocks, then a
// place for a piece's lead a spool (piece_leads.h).
struct RunMemory {
    static_assert(std::is_trivially_destructible_v<Worker>);

    RunMemory(const SplitFile& file, std::size_t workers)
        : reader_bytes(reader_buffer_bytes(file.read_bytes, file.read_alignment)),
          spool_bytes(file.spool_output_bytes + file.spool_message_bytes),
          readers_at(states_bytes(workers)),
          bytes(static_cast<char*>(std::malloc(run_memory_bytes(file, workers)))) {
        if (bytes)
            std::memset(bytes + readers_at, 0, workers * reader_bytes);
    }

    // The workers' states, then the leads', each rounded up for what
    // follows it.
    static std::size_t states_bytes(std::size_t workers) {
        return leads_at(workers) + round_up(sizeof(PieceLeads));
    }
    static std::size_t leads_at(std::size_t workers) {
        return round_up(workers * sizeof(Worker));
    }
    static std::size_t round_up(std::size_t size) {
        constexpr std::size_t align = alignof(std::max_align_t);
        return (size + align - 1) / align * align;
    }
    RunMemory(const RunMemory&) = delete;
    RunMemory& operator=(const RunMemory&) = delete;
    ~RunMemory() {
        if (leads)
            leads->~PieceLeads();
        std::free(bytes);
    }

    // Worker number `i`, made in its place.
    Worker& make_worker(std::size_t i, SharedWork& work) const {
        return *new (bytes + i * sizeof(Worker)) Worker(work, reader_buffer(i), reader_bytes);
    }

    char* reader_buffer(std::size_t worker) const {
        return bytes + readers_at + worker * reader_bytes;
    }

    Spool spool(std::size_t i, std::size_t workers, const SplitFile& file) const {
        char* output = reader_buffer(workers) + i * spool_bytes;
        return {output, output + file.spool_output_bytes};
    }

    // The leads of `spools` spools' pieces, made in their place: their
    // notes after the workers' states, their places past the spools.
    PieceLeads& make_leads(std::size_t spools, std::size_t workers, const SplitFile& file) {
        char* places = reader_buffer(workers) + spools * spool_bytes;
        leads = new (bytes + leads_at(workers))
            PieceLeads(places, file.shares_leads ? spools : 0, file.piece_bytes);
        return *leads;
    }

    std::size_t reader_bytes;
    std::size_t spool_bytes;
    std::size_t readers_at; // where the reader buffers start
    char* bytes;            // null when the system refused it
    PieceLeads* leads = nullptr;
};

// What a helper thread runs: its worker's part, once the gate opens.
struct Helper {
    StartGate* gate;
    SharedWork* work;
    Worker* worker;

    static void run(void* helper) {
        const auto& h = *static_cast<const Helper*>(helper);
        if (h.gate->wait())
            run_worker(*h.work, *h.worker);
    }
};

} // namespace

std::size_t run_memory_bytes(const SplitFile& file, std::size_t workers) {
    const std::size_t spools = workers + spools_beyond_workers;
    return RunMemory::states_bytes(workers) +
           workers * reader_buffer_bytes(file.read_bytes, file.read_alignment) +
           spools * (file.spool_output_bytes + file.spool_message_bytes + file.piece_bytes);
}

bool run_in_pieces(const RunOptions& options, const SplitFile& file, Writer& output,
                   Writer& messages, PieceEnd& end, Kernels kernels) {
    const PieceNumber pieces = piece_count(file);
    const auto wanted =
        static_cast<std::size_t>(std::min<PieceNumber>({file.workers, pieces, max_workers}));
    const std::size_t spool_count = wanted + spools_beyond_workers;
    static_assert(max_workers + spools_beyond_workers <= PieceOrder::max_spools);
    RunMemory memory(file, wanted);
    if (!memory.bytes)
        return false;
    Spool spools[PieceOrder::max_spools];
    for (std::size_t i = 0; i < spool_count; ++i)
        spools[i] = memory.spool(i, wanted, file);
    PieceOrder order(output, messages, {spools, spool_count});
    // A piece's lead is kept until the piece before it is cut, and so
    // before that one is written: the pieces from the turn's to the last
    // taken, never more than the pool, never share a place.  The places
    // are touched only where leads are shared.
    static_assert(PieceOrder::max_spools <= PieceLeads::max_places);
    PieceLeads& leads = memory.make_leads(spool_count, wanted, file);
    SharedWork work{options, file, kernels, pieces, order, leads, {}, {}};
    Worker* workers[max_workers];
    for (std::size_t i = 0; i < wanted; ++i)
        workers[i] = &memory.make_worker(i, work);

    // The calling thread is the first worker; a helper whose thread the
    // system refuses is one fewer.
    StartGate gate;
    Helper helpers[max_workers - 1];
    OsThread threads[max_workers - 1];
    std::size_t started = 0;
    for (; started + 1 < wanted; ++started) {
        helpers[started] = {&gate, &work, workers[started + 1]};
        threads[started].run = Helper::run;
        threads[started].argument = &helpers[started];
        if (!os_start_thread(threads[started]))
            break;
    }
    const bool runs = started > 0 || wanted == 1;
    gate.settle(runs);
    if (runs)
        run_worker(work, *workers[0]);
    for (std::size_t i = 0; i < started; ++i)
        os_join_thread(threads[i]);
    if (!runs)
        return false;
    end = order.last_end();
    // Where the offset is left lies within the file, however it changed.
    end.offset = std::min(end.offset, file.size_now(file.file));
    return true;
}
