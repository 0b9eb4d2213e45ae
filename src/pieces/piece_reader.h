// One piece of a regular file read as records, with positional reads, so
// that the pieces of one file can be read and cut at the same time.
//
// The file is split from its origin, the multiple of the read alignment at
// or before the offset its reading starts at: the split point of piece k
// (k > 0) lies k * piece_bytes past the origin.  A piece runs from the
// first line start at or after its split point (the first piece, from
// where reading starts) to the first line start at or after the next split
// point (the last piece, to the file's end); a line starts at a split
// point when a line feed stands just before it, else just past the first
// line feed after it.  No record runs past a line feed (record_cursor.h),
// so a piece is whole records, the very records that one pass over the
// whole file cuts there.
//
// A piece with no line start between its split point and the next is
// empty: it looks for its first line start no further than the next split
// point, and the piece before it, which reads on to the first line feed,
// reads the stretch once, as one pass does.  That reader tells the others
// which pieces it has read past (EmptyPieces), so that they are not read
// at all: every byte is read at most twice, by the piece it belongs to and
// by the piece whose split point it follows.
//
// The bytes two readers read, a piece's lead (from its split point to its
// first line start), are read from the file once where PieceLeads has room
// for them: the first reader to come to them keeps them, or reads them
// ahead and tells where they end, for the other.
//
// A piece's reads keep to the pass reads of one pass over the file (the
// first from where reading starts to a multiple of read_bytes past the
// origin, then read_bytes each: piece_bytes is a multiple of read_bytes),
// so that where a piece ends the input, it tells where one pass leaves the
// offset.  Each read lands aligned in the file (aligned_read.h).  A piece
// reads the byte before its split point first, then one alignment's worth
// from the split point: the line across it mostly ends a few bytes past it.
// Past the next split point its reads grow from one alignment's worth,
// doubling what it has read there, up to the pass read's end; what the
// piece's own reader kept is taken instead.
#pragma once

#include "piece_leads.h"
#include "streams/reader.h"
#include "streams/split_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>

// Where the split points and the pass reads of `split` are counted from:
// the multiple of the read alignment at or before where reading starts.
inline std::int64_t split_origin(const SplitFile& split) {
    return split.start - split.start % static_cast<std::int64_t>(split.read_alignment);
}

// How many pieces the file is cut into: the last one reads on to the file's
// end, wherever that is by then.
inline PieceNumber piece_count(const SplitFile& split) {
    const std::int64_t bytes = split.size - split_origin(split);
    if (bytes <= split.start - split_origin(split))
        return 1;
    return (static_cast<std::uint64_t>(bytes) + split.piece_bytes - 1) / split.piece_bytes;
}

// Where piece number `piece` of `split` is looked for: where reading
// starts for the first, piece_bytes a piece past the origin for the others.
inline std::int64_t split_point(const SplitFile& split, PieceNumber piece) {
    if (piece == 0)
        return split.start;
    return split_origin(split) + static_cast<std::int64_t>(piece * split.piece_bytes);
}

// The pieces of a file found to be empty so far, shared by the readers of
// its pieces: a reader looking for the end of its piece that reads on past
// later split points without finding a line feed tells which.  It keeps
// the last such stretch of pieces that reaches furthest.
class EmptyPieces {
  public:
    // True when `piece` is known to be empty.
    bool holds(PieceNumber piece) const {
        std::lock_guard lock(mutex_);
        return piece > teller_ && piece <= through_;
    }

    // Every piece after `teller` up to `through` is empty.
    void found(PieceNumber teller, PieceNumber through) {
        std::lock_guard lock(mutex_);
        if (through > through_) {
            teller_ = teller;
            through_ = through;
        }
    }

  private:
    mutable std::mutex mutex_;
    PieceNumber teller_ = 0;
    PieceNumber through_ = 0;
};

// How the reading of a piece ended.
struct PieceEnd {
    bool ends_run = false;   // nothing after this piece is written
    int read_error = 0;      // the system's error number of a failed read
    std::int64_t offset = 0; // where one pass over the file to there leaves its offset
};

// The records of one piece.
class PieceReader {
  public:
    // Piece number `piece` of `file`, read with `buffer` (`size` bytes, a
    // reader's buffer: see RecordReader); `empty` and `leads` are shared by
    // the readers of the file's pieces.
    PieceReader(const SplitFile& file, PieceNumber piece, EmptyPieces& empty, PieceLeads& leads,
                char* buffer, std::size_t size);
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;
    ~PieceReader() {
        source_.finish_leads();
    }

    // As RecordReader's.
    bool next_region(RecordRegion& region) {
        return reader_.next_region(region);
    }
    void consume(std::size_t count) {
        reader_.consume(count);
    }

    // How the piece's reading ended, or where it stands when its cutting
    // stopped early: it ends the run at a Ctrl-Z or a failed read; the
    // offset is past the pass read that held the Ctrl-Z, at the start of
    // the pass read that failed, else where the reads reached (the file's
    // end, when the piece ends there).  The offset may lie past the file's
    // end; the caller keeps it within.
    PieceEnd end() const;

  private:
    // The piece's bytes, as a reader's source.
    struct Source {
        static constexpr std::int64_t no_split = INT64_MAX;

        // A ReadFunction (reader.h) over a Source.
        static long read(void* source, char* buffer, std::size_t size, int* error);

        long read_next(char* buffer, std::size_t size, int* error);
        long read_from_file(char* buffer, std::size_t size, std::int64_t want, int* error);
        std::size_t take_kept(char* buffer, std::size_t size, std::int64_t want);
        void read_lead_ahead(char* buffer, std::size_t size, PieceNumber owner,
                             std::int64_t owner_split);
        std::size_t keep_own_bytes(char* buffer, std::size_t count);
        void start_lead();
        void keep_lead(const char* bytes, std::int64_t from, std::int64_t to) const;
        void finish_leads() const;
        void tell_empty_pieces() const;

        // The multiple of pass_read_bytes past the origin at or before `at`.
        std::int64_t pass_read_base(std::int64_t at) const {
            return at - (at - origin) % pass_read_bytes;
        }
        // Where the pass read that holds the byte at `at` starts.
        std::int64_t pass_read_start(std::int64_t at) const {
            return std::max(start, pass_read_base(at));
        }

        const SplitFile& split_file;
        EmptyPieces& empty;
        PieceLeads& leads;
        PieceNumber piece;
        std::int64_t start;           // where one pass starts
        std::int64_t origin;          // where the split points are counted from
        std::int64_t pass_read_bytes; // what each of its reads asks for
        std::int64_t step;            // what a read at or past a split point asks first
        std::int64_t split;           // the piece's split point
        std::int64_t next_split;      // where its end is looked for, or no_split
        std::int64_t offset;          // where the reads so far end
        bool at_line_start;           // the piece's first line start is reached
        bool keeps_lead = false;      // what it reads of its lead is kept (PieceLeads)
        bool takes_own = false;       // bytes past its lead may be kept for it there
        bool ended = false;
    };

    Source source_;
    RecordReader reader_;
};
