// One piece of a regular file as a record reader's source, read with
// positional reads, so that the pieces of one file can be read and cut at
// the same time.
//
// The file is cut, from the offset its reading starts at, every piece_bytes
// bytes; each cut moves forward to a line start, just past the first line
// feed at or after it (or to the file's end).  A piece runs from its cut to
// the next one.  A line feed always ends a record, so a piece is whole
// records, the very records that one reading of the whole file cuts there.
//
// A PieceSource reads from the piece's raw offset and ends its bytes at the
// next cut; a reader over it skips to the piece's first line start
// (RecordReader::skip_line), except in the first piece.
//
// Its reads keep to the cells of one reading of the whole file, in reads of
// the same size (the piece's raw offset is a whole number of cells from the
// start), so that where a piece ends the input it can tell where that
// reading leaves the file's offset.  A piece reads whole cells, except past
// its end: the last line of a piece is mostly a few bytes past the cut, so
// the cell after the cut is read one alignment's worth at a time first
// (then the rest of it), instead of reading again all of what the next
// piece reads.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `size` bytes at `offset` of `file`.  Returns the count, 0 at
// the file's end, or -1 with `*error` set to the system's error number.
using ReadAtFunction = long (*)(void* file, char* buffer, std::size_t size, std::int64_t offset,
                                int* error);

// A regular file to be read in pieces, and how: every size here is the
// code's own choice (standard_streams.cpp), or a test's.
struct SplitFile {
    ReadAtFunction read_at = nullptr;
    void* file = nullptr;
    std::int64_t start = 0;              // where reading starts
    std::int64_t size = 0;               // the file's size when it was looked at
    std::size_t piece_bytes = 0;         // a multiple of read_bytes
    std::size_t workers = 1;             // how many cut pieces at the same time
    std::size_t read_bytes = 0;          // what each read asks for
    std::size_t read_alignment = 0;      // see default_read_alignment (reader.h)
    std::size_t output_block_bytes = 0;  // each worker's: what it may gather
    std::size_t message_block_bytes = 0; // of each stream before its turn
};

// How many pieces the file is cut into: the last one reads on to the file's
// end, wherever that is by then.
inline std::size_t piece_count(const SplitFile& split) {
    const std::int64_t bytes = split.size - split.start;
    if (bytes <= 0)
        return 1;
    const auto count =
        (static_cast<std::uint64_t>(bytes) + split.piece_bytes - 1) / split.piece_bytes;
    return static_cast<std::size_t>(count);
}

class PieceSource {
  public:
    static constexpr std::int64_t no_cut = INT64_MAX;

    // The piece of `split` whose raw offset is `from` and whose end is cut
    // at or after `next_cut` (no_cut: the file's end).
    PieceSource(const SplitFile& split, std::int64_t from, std::int64_t next_cut)
        : read_at_(split.read_at), file_(split.file), from_(from), offset_(from),
          next_cut_(next_cut), cell_bytes_(static_cast<std::int64_t>(split.read_bytes)),
          step_past_cut_(static_cast<std::int64_t>(split.read_alignment)) {}

    // A ReadFunction (reader.h) over a PieceSource: reads what it is asked
    // for (a cell), or less to keep to the cells.
    static long read(void* source, char* buffer, std::size_t size, int* error);

    // Where the reads so far end.
    std::int64_t offset() const {
        return offset_;
    }

    // Where one reading of the file leaves its offset after the cell of the
    // last read: past it (or at the file's end); before it when the read
    // failed.  The rest of a cell read only in part is read to learn where
    // the file ends, into `spare`, of `spare_bytes`, a multiple of the
    // alignment at an aligned place.
    std::int64_t offset_of_one_reading(char* spare, std::size_t spare_bytes);

  private:
    std::int64_t cell_end(std::int64_t offset) const {
        return offset + cell_bytes_ - (offset - from_) % cell_bytes_;
    }

    ReadAtFunction read_at_;
    void* file_;
    std::int64_t from_;
    std::int64_t offset_;
    std::int64_t next_cut_;
    std::int64_t cell_bytes_;
    std::int64_t step_past_cut_;
    bool ended_ = false;
    bool failed_ = false;
    bool at_file_end_ = false; // a read came back short, or empty
};
