// Workers take the pieces in order, one at a time: each cuts its piece with
// a reader and writers of its own, then ends the piece's turn.
#include "piece_run.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Run {
    const RunOptions& options;
    const SplitFile& file;
    Kernels kernels;
    std::size_t pieces;
    PieceOrder order;
    std::atomic<std::size_t> next_piece{0};
};

// One worker's buffers: its reader's, and its writers' blocks.
struct Worker {
    explicit Worker(Run& run)
        : reader_buffer(reader_buffer_bytes(run.file.read_bytes, run.file.read_alignment)),
          output_block(new char[run.file.output_block_bytes]),
          message_block(new char[run.file.message_block_bytes]),
          writers(run.order, output_block.get(), run.file.output_block_bytes, message_block.get(),
                  run.file.message_block_bytes) {}

    std::vector<char> reader_buffer; // zeroed: a search may read bytes no read has reached
    std::unique_ptr<char[]> output_block;
    std::unique_ptr<char[]> message_block;
    PieceWriters writers;
};

void cut_piece(Run& run, Worker& worker, std::size_t piece) {
    const SplitFile& file = run.file;
    const std::int64_t from =
        file.start + static_cast<std::int64_t>(piece) * static_cast<std::int64_t>(file.piece_bytes);
    const std::int64_t next_cut = piece + 1 < run.pieces
                                      ? from + static_cast<std::int64_t>(file.piece_bytes)
                                      : PieceSource::no_cut;
    PieceSource source(file.read_at, file.file, from, next_cut);
    // Standard input is a file here, not a terminal: a Ctrl-Z ends it.
    RecordReader reader(PieceSource::read, &source, true, worker.reader_buffer.data(),
                        worker.reader_buffer.size(), file.read_alignment);
    PieceWriters& writers = worker.writers;
    writers.start(piece);
    if (piece == 0 || reader.skip_line()) {
        RecordRegion region;
        while (!writers.failed() && !run.order.ended() && reader.next_region(region))
            reader.consume(
                cut_records(region, run.options, writers.output, writers.messages, run.kernels));
    }
    writers.flush();
    const bool ends_run = reader.ended_at_ctrl_z() || reader.read_error() != 0 || writers.failed();
    run.order.end_turn(piece, {ends_run, reader.read_error(), source.offset()});
}

void work(Run& run, Worker& worker) {
    for (;;) {
        const std::size_t piece = run.next_piece.fetch_add(1);
        if (piece >= run.pieces || run.order.ended())
            return;
        cut_piece(run, worker, piece);
    }
}

} // namespace

PieceEnd run_in_pieces(const RunOptions& options, const SplitFile& file, Writer& output,
                       Writer& messages, Kernels kernels) {
    Run run{options, file, kernels, piece_count(file), PieceOrder(output, messages)};
    const std::size_t count = std::min(file.workers, run.pieces);
    // The calling thread is always a worker, and alone it cuts every piece;
    // a helper whose buffers or thread the system refuses is one fewer.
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
    return run.order.last_end();
}
