// The record reader: one rolling window, read into by large reads, whose
// unread bytes are given out as a region of records (record_cursor.h says how a
// record is cut from it).  A Ctrl-Z byte ends the input where it stands when
// the reader is told so (its owner decides: a terminal's Ctrl-Z is text).
//
// The buffer the reader is given holds its index (a bit array, a bit a byte
// of the window: where the line feeds are, and one more bit, the end mark,
// at end, so that a walk over the bits stops there without a test of its
// own) and then its window.
//
// Read/consume contract, with the window's parts in order:
//
//     [0, start)              consumed: the last records given out live here
//     [start, end)            read, not yet consumed: the region given out
//     [end, capacity)         free; its last text_padding bytes are never
//                             read into, so every text in the window is padded
//
// next_region hands out [start, end); the caller cuts what records it can
// with a RecordCursor and gives back the bytes it took with consume.  Only
// when a region gave no record is more read: read_more first moves [start, end)
// (at most max_record_chars bytes then, or the region would have held a
// record) to just before the read point, then reads once from there.
//
// Reads are aligned: each lands at a multiple of the read alignment within
// the window, itself at a multiple of it, and asks for a multiple of it, so
// that a source opened for direct access to its device (which refuses any
// other read) is read as any other.  ReaderLayout is the one place that
// places them.
//
// Invariants, checked after every change in checked builds:
//     start <= nul_at <= end        nul_at: the first NUL in [start, end), or end
//     end + text_padding <= capacity
//     indexed == end                the bits of every stripe up to end are set,
//                                   and the end mark is the only bit past them
// Each stripe is classified once into the index, and whether it holds a NUL
// or a Ctrl-Z; only the stripes of the bytes moved to the front are
// classified anew, and the bytes are looked at one by one for a NUL or a
// Ctrl-Z only when a stripe holds one.
#pragma once

#include "padded_text.h"
#include "record_cursor.h"

#include <cstddef>
#include <cstdint>

// Reads up to `size` bytes into `buffer`.  Returns the count, 0 at the end of
// the input, or -1 with `*error` set to the system's error number.
using ReadFunction = long (*)(void* source, char* buffer, std::size_t size, int* error);

// The read alignment of standard input: 4096 covers the devices' usual
// sector sizes.
constexpr std::size_t default_read_alignment = 4096;

// How a reader's buffer is shared: the index first (aligned for its words,
// a bit for each byte of the buffer and a word more), then, from the next
// multiple of the alignment, the window.  Each read lands at read_at, where
// the unread bytes (fewer than a record) are moved to just before, and asks
// for read_bytes: the most that a buffer of the same size has room for
// wherever it lies, so that it depends on the size alone.
struct ReaderLayout {
    ReaderLayout(char* buffer, std::size_t size, std::size_t alignment);

    // The words of the index of a buffer of `size` bytes: a bit a byte of
    // it, and a word more.
    static constexpr std::size_t index_words(std::size_t size) {
        return (size + stripe_bytes - 1) / stripe_bytes + 1;
    }

    // What a buffer of `size` bytes takes besides its reads, at the most.
    static constexpr std::size_t overhead(std::size_t size, std::size_t alignment) {
        return alignof(std::uint64_t) - 1 + sizeof(std::uint64_t) * index_words(size) + alignment -
               1 + read_point(alignment) + text_padding;
    }

    // Where each read lands: past room for the unread bytes.
    static constexpr std::size_t read_point(std::size_t alignment) {
        return (max_record_chars + alignment - 1) / alignment * alignment;
    }

    // What each read of a buffer of `size` bytes asks for (0: too small).
    static constexpr std::size_t read_bytes_of(std::size_t size, std::size_t alignment) {
        const std::size_t over = overhead(size, alignment);
        return size > over ? (size - over) / alignment * alignment : 0;
    }

    std::uint64_t* index;
    char* window;
    std::size_t capacity; // the window's bytes
    std::size_t read_at;
    std::size_t read_bytes;
};

// The size of a buffer whose reads ask for `read_bytes` (a multiple of
// `alignment`).
constexpr std::size_t reader_buffer_bytes(std::size_t read_bytes,
                                          std::size_t alignment = default_read_alignment) {
    std::size_t size = read_bytes + ReaderLayout::overhead(read_bytes, alignment);
    while (ReaderLayout::read_bytes_of(size, alignment) < read_bytes)
        size += sizeof(std::uint64_t);
    return size;
}

// The smallest buffer a reader works with: room for one read of one
// alignment's worth.
constexpr std::size_t min_reader_buffer(std::size_t alignment) {
    return reader_buffer_bytes(alignment, alignment);
}

class RecordReader {
  public:
    RecordReader() = default;

    // `size` must be at least min_reader_buffer(read_alignment), the
    // alignment a power of two no smaller than a stripe, and the buffer's
    // bytes initialised: a search may read past a text into bytes no read
    // has reached (its bits for them are never used).
    RecordReader(ReadFunction read, void* source, bool ctrl_z_ends_input, char* buffer,
                 std::size_t size, std::size_t read_alignment = default_read_alignment);

    // The unread bytes as a region of records, after one more read when the
    // last region gave no record.  False once the input is exhausted (at its
    // end, at a Ctrl-Z or after a read error) and every byte consumed.
    bool next_region(RecordRegion& region);

    // Takes the first `count` bytes of the region last given out: the
    // records a RecordCursor cut from it (RecordCursor::consumed).
    void consume(std::size_t count);

    // True when a Ctrl-Z ended the input.
    bool ended_at_ctrl_z() const {
        return ended_at_ctrl_z_;
    }

    // The system's error number of the read that ended the input, 0 if none.
    int read_error() const {
        return read_error_;
    }

  private:
    void read_more();
    void classify(std::size_t from);
    void look_for_rare_bytes(std::size_t fresh);
    void mark_end();
    std::size_t next_nul(std::size_t from) const;
    void check() const;

    ReadFunction read_ = nullptr;
    void* source_ = nullptr;
    bool ctrl_z_ends_input_ = false;
    // The stripe classifier (kernels.h), the fastest this processor runs.
    std::uint64_t (*classify_stripes_)(const char* bytes, std::size_t stripes,
                                       std::uint64_t* line_feeds) = nullptr;
    std::uint64_t* line_feeds_ = nullptr;
    char* window_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t read_at_ = 0;    // where each read lands
    std::size_t read_bytes_ = 0; // what each read asks for
    std::size_t indexed_ = 0;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t nul_at_ = 0;
    bool source_ended_ = false; // no more reads: end of input, Ctrl-Z or an error
    bool wants_input_ = true;   // the last region gave no record
    bool ended_at_ctrl_z_ = false;
    int read_error_ = 0;
};
