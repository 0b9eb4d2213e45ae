// Workers take a set of blocks, then the next piece: each cuts its piece
// with a reader of its own into the blocks, and hands them to the order.
#include "piece_run.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

struct Run {
    const RunOptions& options;
    const SplitFile& file;
    Kernels kernels;
    std::size_t pieces;
    PieceOrder& order;
    std::atomic<std::size_t> next_piece{0};
};

// One worker's reader buffer and writers.
struct Worker {
    explicit Worker(Run& run)
        : reader_buffer(reader_buffer_bytes(run.file.read_bytes, run.file.read_alignment)),
          writers(run.order, run.file.output_block_bytes, run.file.message_block_bytes) {}

    std::vector<char> reader_buffer; // zeroed: a search may read bytes no read has reached
    PieceWriters writers;
};

void cut_piece(Run& run, Worker& worker, std::size_t piece, PieceBlocks blocks) {
    const SplitFile& file = run.file;
    const std::int64_t from =
        file.start + static_cast<std::int64_t>(piece) * static_cast<std::int64_t>(file.piece_bytes);
    const std::int64_t next_cut = piece + 1 < run.pieces
                                      ? from + static_cast<std::int64_t>(file.piece_bytes)
                                      : PieceSource::no_cut;
    PieceSource source(file, from, next_cut);
    // Standard input is a file here, not a terminal: a Ctrl-Z ends it.
    RecordReader reader(PieceSource::read, &source, true, worker.reader_buffer.data(),
                        worker.reader_buffer.size(), file.read_alignment);
    PieceWriters& writers = worker.writers;
    writers.start(piece, blocks);
    if (piece == 0 || reader.skip_line()) {
        RecordRegion region;
        while (!writers.failed() && !run.order.ended() && reader.next_region(region)) {
            reader.consume(
                cut_records(region, run.options, writers.output, writers.messages, run.kernels));
            // In its turn a piece writes as it goes: its blocks are reused
            // while they are still in the processor's cache.
            writers.flush_in_turn();
        }
    }
    const bool ends_run = reader.ended_at_ctrl_z() || reader.read_error() != 0;
    // Only the last piece written tells where the file's offset is left:
    // where one pass leaves it when the piece ends the input, or where the
    // reads reached when a write failed.
    std::int64_t offset = source.offset();
    if (ends_run || next_cut == PieceSource::no_cut) {
        // The reader is done with its buffer: the rest of a cell is read there.
        void* spare = worker.reader_buffer.data();
        std::size_t room = worker.reader_buffer.size();
        std::align(file.read_alignment, file.read_alignment, spare, room);
        offset = source.offset_of_one_reading(static_cast<char*>(spare),
                                              room / file.read_alignment * file.read_alignment);
    }
    writers.finish({ends_run, reader.read_error(), offset});
}

void work(Run& run, Worker& worker) {
    PieceBlocks blocks;
    while (run.order.take_blocks(blocks)) {
        const std::size_t piece = run.next_piece.fetch_add(1);
        if (piece >= run.pieces) {
            run.order.give_back(blocks);
            return;
        }
        cut_piece(run, worker, piece, blocks);
    }
}

// The pool of blocks: two sets a worker, so that a worker that finishes a
// piece before its turn goes on with the next.  At least one set; fewer
// when the system has no more memory to give.
struct BlockPool {
    BlockPool(const SplitFile& file, std::size_t sets) {
        add(file);
        try {
            while (blocks.size() < sets)
                add(file);
        } catch (const std::bad_alloc&) {
        }
    }

    void add(const SplitFile& file) {
        auto output = std::make_unique_for_overwrite<char[]>(file.output_block_bytes);
        auto messages = std::make_unique_for_overwrite<char[]>(file.message_block_bytes);
        blocks.push_back({output.get(), messages.get()});
        storage.push_back(std::move(output));
        storage.push_back(std::move(messages));
    }

    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<PieceBlocks> blocks;
};

} // namespace

PieceEnd run_in_pieces(const RunOptions& options, const SplitFile& file, Writer& output,
                       Writer& messages, Kernels kernels) {
    const std::size_t pieces = piece_count(file);
    std::size_t count = std::min(file.workers, pieces);
    BlockPool pool(file, 2 * count);
    count = std::min(count, pool.blocks.size());
    PieceOrder order(output, messages, pool.blocks);
    Run run{options, file, kernels, pieces, order};
    // The calling thread is always a worker, and alone it cuts every piece;
    // a helper whose buffer or thread the system refuses is one fewer.
    Worker first(run);
    std::vector<std::unique_ptr<Worker>> helpers;
    std::vector<std::thread> threads;
    try {
        while (helpers.size() + 1 < count) {
            helpers.push_back(std::make_unique<Worker>(run));
            threads.emplace_back(work, std::ref(run), std::ref(*helpers.back()));
        }
    } catch (const std::exception&) {
    }
    work(run, first);
    for (std::thread& thread : threads)
        thread.join();
    return order.last_end();
}
