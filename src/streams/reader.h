// The record reader: one rolling block, filled by large reads, from which
// records are cut in place.
//
// A record is what one line-wise read with a limit of max_record_chars
// characters delivers: the characters up to and including the next line
// feed, or max_record_chars characters when no line feed comes before that.
// CR LF reads as LF (also when the two arrive in different reads); any other
// CR is text.  A Ctrl-Z byte ends the input unless the source is a terminal.
//
// The buffer the reader is given holds its index (two bit arrays, a bit a
// byte of the block: line feeds and commas, each at least a word longer than
// the block needs, for searches that look a word ahead) and then its block of
// text.
//
// Fill/consume contract, with the block's regions in order:
//
//     [0, start)              handed out: the last record lives here
//     [start, end)            read, not yet handed out
//     [end, capacity)         free; its last text_padding bytes are never
//                             read into, so every text in the block is padded
//
// Invariants, checked after every change in checked builds:
//     start <= nul_at <= end        nul_at: the first NUL in [start, end), or end
//     end + text_padding <= capacity
//     indexed == end                the bits of every piece up to end are set
// A fill first moves [start, end) to the front (fewer than max_record_chars + 2
// bytes, since a record is cut as soon as that many are there), then reads once
// into the free room.  Each 64-byte piece of what was read is classified once
// into the index; a record's line feed is found in the line-feed bits, and
// its commas are handed on as comma bits, so the bytes are not compared
// again.  Only the pieces of the bytes moved to the front are classified anew,
// and the bytes are looked at one by one for a NUL or a Ctrl-Z only when a
// piece holds one.
#pragma once

#include "byte_scan.h"
#include "padded_text.h"

#include <cstddef>
#include <cstdint>

// The longest record one read delivers, its line feed included.
constexpr std::size_t max_record_chars = 509;

// Reads up to `size` bytes into `buffer`.  Returns the count, 0 at the end of
// the input, or -1 with `*error` set to the system's error number.
using ReadFunction = long (*)(void* source, char* buffer, std::size_t size, int* error);

// One record in the reader's block, valid until the next record is cut.
struct Record {
    PaddedText line;         // line feed included, if it has one
    std::size_t text_length; // up to the first NUL, or line.size()
    CommaBits commas;        // where the line's commas are

    PaddedText text() const {
        return line.first(text_length);
    }
};

// The unread bytes of the block before the first NUL among them, with their
// bits: bit `commas.first + i` of `line_feeds` and of `commas.words` is set
// when the text's byte i is a line feed or a comma.
struct UnreadText {
    PaddedText text;
    const std::uint64_t* line_feeds;
    CommaBits commas;
};

// Where the record at the front of the unread bytes ends.
struct RecordEnd {
    std::size_t length; // of the record: 0 when more input is needed first
    std::size_t taken;  // bytes it takes from the block: one more for a folded CR LF
    bool folds_crlf;    // the record's line feed is the LF of a CR LF
};

// `line_feed` when the first max_record_chars + 1 unread bytes hold none.
constexpr std::size_t no_line_feed = static_cast<std::size_t>(-1);

// Decides where the record at the front of `available` unread bytes ends.
// `line_feed` is the offset of the first line feed among the first
// max_record_chars + 1 of them, or no_line_feed; `cr_before` says whether a
// CR stands just before it; `more_may_come` is false once the input has ended.
// Since CR LF counts as one character, the decision may look at one raw byte
// more than the record holds.
RecordEnd find_record_end(std::size_t available, std::size_t line_feed, bool cr_before,
                          bool more_may_come);

// How a buffer of `size` bytes is shared: the index first (aligned for its
// words), then the block of text.
constexpr std::size_t reader_index_words(std::size_t size) {
    return index_words(size) + 1;
}
constexpr std::size_t reader_block_bytes(std::size_t size) {
    return size - 2 * sizeof(std::uint64_t) * reader_index_words(size) - alignof(std::uint64_t);
}

// The smallest buffer a reader works with.
constexpr std::size_t min_reader_block = 810;
static_assert(reader_block_bytes(min_reader_block) >= max_record_chars + 2 + text_padding);

class RecordReader {
  public:
    RecordReader() = default;

    // `size` must be at least min_reader_block, and the buffer's bytes
    // initialised: the searches may read an index word before it is written
    // (its bits are never used then).
    RecordReader(ReadFunction read, void* source, bool ctrl_z_ends_input, char* buffer,
                 std::size_t size);

    // Cuts the next record.  Returns false once the input is exhausted (at its
    // end, at a Ctrl-Z or after a read error) and from then on.
    bool next(Record& record);

    // The common records can be cut straight from the unread text: a record
    // whose line feed is among the first max_record_chars bytes of it, and
    // which holds no NUL, is the bytes up to that line feed (a CR before it
    // read as the line feed instead).  A caller that cuts such records
    // itself hands them back with `take`: `count` bytes, up to and including
    // a line feed of the unread text.  Nothing is read here.
    UnreadText unread_text() const {
        return {PaddedText(block_ + start_, nul_at_ - start_), line_feeds_, {commas_, start_}};
    }
    void take(std::size_t count);

    // The system's error number of the read that ended the input, 0 if none.
    int read_error() const {
        return read_error_;
    }

  private:
    void fill();
    void classify(std::size_t from);
    void look_for_rare_bytes(std::size_t fresh);
    std::size_t next_nul(std::size_t from) const;
    void check() const;

    ReadFunction read_ = nullptr;
    void* source_ = nullptr;
    bool ctrl_z_ends_input_ = false;
    ClassifyBlock classify_block_ = best_classify_block();
    std::uint64_t* line_feeds_ = nullptr;
    std::uint64_t* commas_ = nullptr;
    char* block_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t indexed_ = 0;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t nul_at_ = 0;
    bool source_ended_ = false; // no more reads: end of input, Ctrl-Z or an error
    int read_error_ = 0;
};
