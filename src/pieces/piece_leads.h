// The leads of pieces, shared by the two readers that read them.
//
// A piece's lead is the bytes from its split point to its first line start:
// the end of the line across the split point.  Two readers read it: the
// piece's own reader, looking for its first line start, and the reader
// before it (of the piece before, or, past empty pieces, the nearest one
// before), reading its last line to its end.  Whichever comes first reads
// the lead from the file, and the other takes what it needs from here:
//   - the piece's own reader keeps the bytes it reads of its lead, up to a
//     place's worth, and the reader before takes them;
//   - the reader before, coming to the lead first, reads it ahead into its
//     place at the device's pace, before it cuts it, and tells how long it
//     is; the piece's own reader starts at its first line start, and each
//     takes its part of the place: the reader before the lead, the piece's
//     own reader the bytes read past it.  Where the place is taken, the
//     reader before reads the lead as it cuts it, tells how long it is once
//     it finds its end, and keeps the bytes its last read holds past it.
// So a line across a split point is read once.  What is cut short (at a
// place's worth, by a failed read, by the end of the run) is read on from
// the file.  Leads are shared only where every read goes to the device
// (SplitFile::shares_leads): through the system's cache a second read is a
// copy, and sharing (a copy in, a copy out, a reader waiting for the other)
// costs more than it saves.
//
// What is known of piece k's lead is noted at k % notes, marked with the
// piece's number, and the bytes kept of it lie in the place k % places.  A
// piece whose note another has taken, or whose place holds bytes not yet
// taken, is read from the file by both readers, as it is with no places
// at all.  A reader that wants a lead the other is still reading waits
// until it is kept or told.  The piece's own reader waits for nothing while
// it reads its lead, and the reader before waits only for it, so no wait
// goes round in a circle.  Which reader comes first decides where the bytes
// come from, never what they are.
//
// Nothing is allocated here: the places are the caller's memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

// A piece's number, from 0 where reading starts: a sparse file may hold
// more pieces than 32 bits count.
using PieceNumber = std::uint64_t;

class PieceLeads {
  public:
    // The most places.
    static constexpr std::size_t max_places = 16;

    // `places` places (max_places when more) of `place_bytes` bytes each,
    // at `bytes`: a piece's worth, as the lead of an empty piece runs to
    // the next split point.  With no places nothing is shared.
    PieceLeads(char* bytes, std::size_t places, std::size_t place_bytes);
    PieceLeads(const PieceLeads&) = delete;
    PieceLeads& operator=(const PieceLeads&) = delete;

    // What a piece's own reader learns when it starts.
    struct Start {
        bool keeps = false;      // it reads its lead and keeps it
        bool told = false;       // the reader before read `length` bytes of it...
        bool whole = false;      // ...up to its first line start (else none in them)
        std::int64_t length = 0; // from the split point
    };

    // Piece `piece`'s own reader starts, at the split point `split`: it
    // keeps its lead, or is told what the reader before found, waiting
    // while that one is still reading it; or neither.
    Start start(PieceNumber piece, std::int64_t split);

    // Keeps `count` bytes of the lead of `piece`, which lie `at` bytes past
    // its split point, as far as its place holds them.  Bytes that do not
    // follow those kept so far are not kept.
    void keep(PieceNumber piece, std::int64_t at, const char* bytes, std::size_t count);

    // What is kept of the lead of `piece` is all there will be.
    void finish(PieceNumber piece);

    // For the reader of piece `reader`: copies into `buffer` up to `size`
    // bytes kept of piece `piece`, whose split point lies at `split` in the
    // file, from `at` bytes past it, waiting while its own reader is still
    // keeping its lead.  Returns how many: 0 when the file is to be read.
    // When `piece` is after `reader` and its own reader has not started,
    // `reader` reads its lead for both, and tells it (`passed`).
    std::size_t take(PieceNumber reader, PieceNumber piece, std::int64_t split, std::int64_t at,
                     char* buffer, std::size_t size);

    // For the reader of piece `reader`, which claimed the lead of `piece`
    // in take: the place to read the lead ahead into (a place's worth of
    // bytes), or null when it is to read the lead as it cuts it.
    char* place_ahead(PieceNumber reader, PieceNumber piece);

    // The reader before read `count` bytes of the lead of `piece` ahead
    // into its place: the lead ends `length` bytes past the split point,
    // at a line start when `whole`, else where the bytes read end (none
    // held a line start).  With `count` zero (a read failed, or the file
    // ends at the split point) the place is given up, and the lead is read
    // as it is cut.
    void read_ahead(PieceNumber piece, std::size_t count, std::size_t length, bool whole);

    // The reader of piece `reader` has read past its end up to `to` in the
    // file, which is a line start when `line_start` (`beyond` then holds
    // the `count` bytes read past it), else the end of bytes that hold
    // none.  Tells the leads it read to their own readers as far as they
    // are known: all of them once `last` (it reads no further).
    void passed(PieceNumber reader, std::int64_t to, bool line_start, bool last,
                const char* beyond = nullptr, std::size_t count = 0);

  private:
    // How many notes: enough that the pieces a run holds at a time, and
    // the pieces a reader before reads past, seldom share one.
    static constexpr std::size_t notes = 64;

    enum class Reading {
        own,    // the piece's own reader is keeping its lead
        before, // the reader before is reading it
        done,
    };
    struct Note {
        PieceNumber piece = no_piece;
        Reading reading = Reading::done;
        PieceNumber reader = 0;   // the reader before, when it reads the lead
        std::int64_t split = 0;   // where the lead starts in the file
        bool whole = false;       // the reader before found where the lead ends...
        std::int64_t length = 0;  // ...`length` bytes past the split point
        bool kept = false;        // the place holds bytes of the piece...
        std::int64_t kept_at = 0; // ...from this far past the split point
        // Read ahead by the reader before: the place holds the lead, then
        // the bytes past it; each reader's part is taken in turn.
        bool ahead = false;
        bool lead_taken = false; // the reader before has taken the lead
        bool rest_taken = false; // the piece's own reader has taken the rest
    };
    struct Place {
        PieceNumber piece = no_piece; // whose bytes it holds, not yet all taken
        std::size_t length = 0;
    };
    static constexpr PieceNumber no_piece = ~PieceNumber{0};

    Note& note_of(PieceNumber piece) {
        return notes_[piece % notes];
    }
    bool take_place(PieceNumber piece);
    char* place_bytes(PieceNumber piece) const {
        return bytes_ + (piece % place_count_) * place_bytes_;
    }
    std::size_t take_ahead(Note& note, bool lead, std::int64_t from, char* buffer,
                           std::size_t size);
    void free_place(PieceNumber piece);
    void claim(Note& note, const Note& claimed);

    std::mutex mutex_;
    std::condition_variable changed_; // a lead was kept or told, or a note taken
    char* bytes_;
    std::size_t place_count_;
    std::size_t place_bytes_;
    Note notes_[notes];
    Place places_[max_places];
};
