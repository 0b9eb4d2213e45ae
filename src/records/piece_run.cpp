// Workers take a spool, then the next piece: each cuts its piece with a
// reader of its own into the spool, and hands it to the order.
#include "piece_run.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

// What every worker shares: the file, the next piece to take, and the order
// the pieces are written in.
struct SharedWork {
    const RunOptions& options;
    const SplitFile& file;
    Kernels kernels;
    std::size_t pieces;
    PieceOrder& order;
    std::atomic<std::size_t> next_piece{0};
};

// One worker's reader buffer and writers.
struct Worker {
    explicit Worker(SharedWork& work)
        : reader_buffer(reader_buffer_bytes(work.file.read_bytes, work.file.read_alignment)),
          writers(work.order, work.file.spool_output_bytes, work.file.spool_message_bytes) {}

    std::vector<char> reader_buffer; // zeroed: a search may read bytes no read has reached
    PieceWriters writers;
};

void cut_piece(SharedWork& work, Worker& worker, std::size_t piece, Spool spool) {
    PieceReader reader(work.file, piece, worker.reader_buffer.data(), worker.reader_buffer.size());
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
        const std::size_t piece = work.next_piece.fetch_add(1);
        if (piece >= work.pieces) {
            work.order.give_back(spool);
            return;
        }
        cut_piece(work, worker, piece, spool);
    }
}

// The pool of spools: two a worker, so that a worker that finishes a piece
// before its turn goes on with the next.  At least one; fewer when the
// system has no more memory to give.
struct SpoolPool {
    SpoolPool(const SplitFile& file, std::size_t wanted) {
        add(file);
        try {
            while (spools.size() < wanted)
                add(file);
        } catch (const std::bad_alloc&) {
        }
    }

    void add(const SplitFile& file) {
        auto output = std::make_unique_for_overwrite<char[]>(file.spool_output_bytes);
        auto messages = std::make_unique_for_overwrite<char[]>(file.spool_message_bytes);
        spools.push_back({output.get(), messages.get()});
        storage.push_back(std::move(output));
        storage.push_back(std::move(messages));
    }

    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<Spool> spools;
};

} // namespace

PieceEnd run_in_pieces(const RunOptions& options, const SplitFile& file, Writer& output,
                       Writer& messages, Kernels kernels) {
    const std::size_t pieces = piece_count(file);
    std::size_t worker_count = std::min(file.workers, pieces);
    SpoolPool pool(file, 2 * worker_count);
    worker_count = std::min(worker_count, pool.spools.size());
    PieceOrder order(output, messages, pool.spools);
    SharedWork work{options, file, kernels, pieces, order};
    // The calling thread is always a worker, and alone it cuts every piece;
    // a helper whose buffer or thread the system refuses is one fewer.
    Worker calling_worker(work);
    std::vector<std::unique_ptr<Worker>> helpers;
    std::vector<std::thread> threads;
    try {
        while (helpers.size() + 1 < worker_count) {
            helpers.push_back(std::make_unique<Worker>(work));
            threads.emplace_back(run_worker, std::ref(work), std::ref(*helpers.back()));
        }
    } catch (const std::exception&) {
    }
    run_worker(work, calling_worker);
    for (std::thread& thread : threads)
        thread.join();
    PieceEnd end = order.last_end();
    // Where the offset is left lies within the file, however it changed.
    end.offset = std::min(end.offset, file.size_now(file.file));
    return end;
}
