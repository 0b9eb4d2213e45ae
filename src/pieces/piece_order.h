// Output written in the order of the input's pieces while several workers
// cut pieces at the same time.
//
// Pieces take turns at the shared writers, in order: a piece's turn comes
// once every piece before it has been written.  A worker gathers what it
// cuts from a piece in a spool from a fixed pool (PieceWriters), and the
// piece's text reaches the shared writers one of two ways:
//   - in its own turn, by its worker: the spool's blocks are written out
//     as they go, and what is left when the piece is cut
//     (PieceWriters::write_in_own_turn, then PieceOrder::finish); a block
//     that is full before the piece's turn waits for it;
//   - handed over, when it is cut before its turn: spool and all, written
//     by whoever ends the turn before it (PieceOrder::write_handed_over);
//     its worker takes another spool from the pool and goes on, or waits
//     while every one is in use.
// The first writes while the blocks are in the processor's cache; the
// second keeps a worker that is ahead from waiting.
// So memory stays what the pool takes, and a worker that is ahead does not
// wait for the pieces before it unless it is a whole pool ahead.
//
// A worker takes a spool before it takes a piece: the piece whose turn it
// is always has its spool, so the pool can never be held up by pieces
// after it.
//
// A piece whose reading ended the input (a Ctrl-Z, a failed read) or whose
// writing failed is the last written: later pieces find no turn, and their
// workers stop.
//
// Nothing is allocated here: the pool is a fixed array of spools, and a
// piece handed over waits in a fixed ring, at piece % the pool's size.  A
// piece holds its spool from before it is taken until it is written, so
// the pieces from the turn's to the last taken are never more than the
// pool: no two of them share a place in the ring.
#pragma once

#include "piece_reader.h"
#include "streams/writer.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

// The two blocks a piece's output lines and its messages are gathered in
// before they are written.
struct Spool {
    char* output = nullptr;
    char* messages = nullptr;
};

class PieceOrder {
  public:
    // The most spools a pool holds.
    static constexpr std::size_t max_spools = 16;

    // `pool`: the spools, from one to max_spools.
    PieceOrder(Writer& shared_output, Writer& shared_messages, std::span<const Spool> pool);

    // Waits for a free spool.  False when the run has ended.
    bool take_spool(Spool& spool);

    // Gives back a spool that no piece used.
    void give_back(Spool spool);

    // True when it is `piece`'s turn: its blocks are written as they fill.
    bool has_turn(PieceNumber piece) const {
        return turn_.load(std::memory_order_acquire) == piece && !ended();
    }

    // Waits for `piece`'s turn.  False when the run ended before it: then
    // nothing of the piece is written.
    bool wait_for_turn(PieceNumber piece);

    // `piece` is cut: `output` and `messages` (in `spool`) are what is left
    // to write of it.  Writes them now if it is the piece's turn, with
    // the pieces handed over after it whose turns follow on; else leaves
    // them to whoever ends the turn before it.  The spool goes back to the
    // pool once written.
    void finish(PieceNumber piece, Spool spool, std::string_view output, std::string_view messages,
                const PieceEnd& end);

    // True once the run has ended: no later piece will be written.
    bool ended() const {
        return ended_.load(std::memory_order_relaxed);
    }

    // How the last piece written ended.  Call once every worker is done.
    PieceEnd last_end() const;

    // Written only in the turn of a piece: by its worker while it cuts it,
    // or by whoever writes it once it is handed over.
    Writer& output;
    Writer& messages;

  private:
    struct HandedOver {
        Spool spool;
        std::string_view output;
        std::string_view messages;
        PieceEnd end;
        bool waiting = false; // a piece waits here for its turn
    };

    void write_handed_over(std::unique_lock<std::mutex>& lock);
    void put_back(Spool spool);

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // the turn, the run's end, or the pool
    std::atomic<PieceNumber> turn_{0}; // changed only under the mutex
    std::atomic<bool> ended_{false};   // changed only under the mutex
    Spool free_[max_spools];           // the spools not in use: the first free_count_
    std::size_t free_count_ = 0;
    HandedOver ring_[max_spools];
    std::size_t ring_size_;
    PieceEnd last_end_;
};

// One worker's two writers over a spool of the pool: each write of a full
// block waits for the turn of the piece being cut and goes to the shared
// writer.  They write with LF line breaks; the shared writers turn them
// into the platform's.
class PieceWriters {
  public:
    PieceWriters(PieceOrder& order, std::size_t output_bytes, std::size_t message_bytes)
        : order_(order), output_bytes_(output_bytes), message_bytes_(message_bytes) {}
    PieceWriters(const PieceWriters&) = delete;
    PieceWriters& operator=(const PieceWriters&) = delete;

    // Starts on `piece` with `spool`: empty, and no error kept.
    void start(PieceNumber piece, Spool spool);

    // Writes out what is gathered, when it is the piece's turn.
    void flush_in_turn();

    // Ends the piece: gives what is gathered, and the spool, to the order.
    void finish(const PieceEnd& end);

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

    static bool write_in_own_turn(void* sink, const char* data, std::size_t size, int* error);

    PieceOrder& order_;
    std::size_t output_bytes_;
    std::size_t message_bytes_;
    PieceNumber piece_ = 0;
    Spool spool_;
    Sink output_sink_{this, &order_.output};
    Sink message_sink_{this, &order_.messages};
};
