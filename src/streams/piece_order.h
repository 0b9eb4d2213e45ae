// Output written in the order of the input's pieces while several workers
// cut pieces at the same time.
//
// Pieces take turns at the shared writers, in order: a piece's turn comes
// once every piece before it has ended its turn.  Each worker gathers what
// it cuts from a piece in blocks of its own (PieceWriters); a block that is
// full, or the end of the piece, waits for the piece's turn and then goes to
// the shared writer.  So the piece whose turn it is writes as it goes, and a
// worker that is ahead stops when its blocks are full instead of growing
// them: memory stays what the blocks take.
//
// A piece whose reading ended the input (a Ctrl-Z, a failed read) or whose
// writing failed is the last written: the workers of later pieces find no
// turn and stop.
#pragma once

#include "writer.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

// How the reading of a piece ended.
struct PieceEnd {
    bool ends_run = false;   // nothing after this piece is written
    int read_error = 0;      // the system's error number of a failed read
    std::int64_t offset = 0; // where one reading of the file to there leaves its offset
};

class PieceOrder {
  public:
    PieceOrder(Writer& output, Writer& messages) : output(output), messages(messages) {}

    // Waits for `piece`'s turn.  False when the run ended before it: then
    // nothing of the piece is written.
    bool wait_for_turn(std::size_t piece);

    // Ends `piece`'s turn, once it has come, and gives the next piece its
    // turn unless `end` ends the run.  Returns at once when the run ended
    // before the piece.
    void end_turn(std::size_t piece, const PieceEnd& end);

    // True once the run has ended: no later piece will be written.
    bool ended() const {
        return ended_.load(std::memory_order_relaxed);
    }

    // How the last piece that had its turn ended.  Call once every worker
    // is done.
    PieceEnd last_end() const;

    // Written only by the piece whose turn it is.
    Writer& output;
    Writer& messages;

  private:
    mutable std::mutex mutex_;
    std::condition_variable turn_changed_;
    std::size_t turn_ = 0;
    std::atomic<bool> ended_{false};
    PieceEnd last_end_;
};

// One worker's two writers, over blocks of its own: each write of a block
// waits for the turn of the piece being cut and goes to the shared writer.
// They write with LF line ends; the shared writers turn them into the
// platform's.
class PieceWriters {
  public:
    PieceWriters(PieceOrder& order, char* output_block, std::size_t output_bytes,
                 char* message_block, std::size_t message_bytes)
        : order_(order), output_block_(output_block), output_bytes_(output_bytes),
          message_block_(message_block), message_bytes_(message_bytes) {}
    PieceWriters(const PieceWriters&) = delete;
    PieceWriters& operator=(const PieceWriters&) = delete;

    // Starts on `piece`: empty blocks and no error kept.
    void start(std::size_t piece);

    // Writes out what is gathered of the piece, in its turn.
    void flush();

    // True when either writer has kept an error.
    bool failed() const {
        return output.error() != 0 || messages.error() != 0;
    }

    Writer output;
    Writer messages;

  private:
    struct Sink {
        PieceWriters* writers;
        Writer* shared;
    };

    static bool write_in_turn(void* sink, const char* data, std::size_t size, int* error);

    PieceOrder& order_;
    char* output_block_;
    std::size_t output_bytes_;
    char* message_block_;
    std::size_t message_bytes_;
    std::size_t piece_ = 0;
    Sink output_sink_{this, &order_.output};
    Sink message_sink_{this, &order_.messages};
};
