// Records as one bounded line-wise read delivers them, cut from a region of
// the reader's window.
//
// A record is the characters up to and including the next line feed, but
// never more than max_record_chars of them; CR LF reads as one line feed,
// and any other CR is text.  Its text is what stands before its line end,
// and ends early at a NUL.  These rules are stated here and nowhere else:
// find_record_end decides where a record ends, and RecordCursor::next
// gives each record its text.
//
// A region is the reader's unread bytes with their line-feed bits.  The
// cursor walks the line-feed bits across records: each record costs a bit
// scan, a look at the byte before its line feed and the few comparisons of
// the rule, not a look at each byte.
#pragma once

#include "padded_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The longest record one read delivers, its line feed included.
constexpr std::size_t max_record_chars = 509;

// `line_feed` when no line feed follows among the unread bytes.
constexpr std::size_t no_line_feed = static_cast<std::size_t>(-1);

// Where the record at the front of the unread bytes ends.
struct RecordEnd {
    std::size_t text_length; // the bytes before its line end
    std::size_t taken;       // raw bytes it takes: 0 when more input is needed first
    bool line_end;           // it ends with its line feed (an LF, or a CR LF)
};

// Decides where the record at the front of `available` unread bytes ends.
// `line_feed` is the offset of the first line feed among them, or
// no_line_feed; `cr_before` says whether a CR stands just before it;
// `more_may_come` is false once the input has ended.  A record ends at its
// line feed when that is among its first max_record_chars characters, a CR
// LF counting as one; then its text is what stands before the LF, less the
// CR of a CR LF.  Else it is cut after max_record_chars characters, or at
// the end of the input, without a line end.
inline RecordEnd find_record_end(std::size_t available, std::size_t line_feed, bool cr_before,
                                 bool more_may_come) {
    if (line_feed < max_record_chars || (line_feed == max_record_chars && cr_before)) [[likely]]
        return {line_feed - cr_before, line_feed + 1, true};
    if (available > max_record_chars || (!more_may_come && available > 0)) {
        const std::size_t length = available < max_record_chars ? available : max_record_chars;
        return {length, length, false};
    }
    return {0, 0, false};
}

// The first NUL in [from, end), or end: where a record's text ends early.
inline const char* first_nul(const char* from, const char* end) {
    const void* nul = std::memchr(from, '\0', static_cast<std::size_t>(end - from));
    return nul ? static_cast<const char*>(nul) : end;
}

// One record, valid while its region's bytes are.
struct Record {
    PaddedText text; // before its line end, and before its first NUL
    // Its line end stands within the record as read up to its first NUL:
    // it ends with a line feed (an LF, or a CR LF), and no NUL stands
    // before it.
    bool line_end_before_nul = false;
};

// The reader's unread bytes and where their line feeds are.  Only the
// reader makes one, and only a RecordCursor reads it.
class RecordRegion {
  public:
    RecordRegion() = default;

  private:
    RecordRegion(const char* window, const std::uint64_t* line_feeds, std::size_t start,
                 std::size_t end, std::size_t nul_at, bool input_ends)
        : window_(window), line_feeds_(line_feeds), start_(start), end_(end), nul_at_(nul_at),
          input_ends_(input_ends) {}

    const char* window_ = nullptr;
    // Bit i: window_[i] is a line feed, or i is the reader's end, the end mark.
    const std::uint64_t* line_feeds_ = nullptr;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t nul_at_ = 0;  // the first NUL in [start_, end_), or end_
    bool input_ends_ = false; // no byte follows end_: its last record ends there

    friend class RecordReader;
    friend class RecordCursor;
};

// Hands out the whole records at the front of a region, one by one.
class RecordCursor {
  public:
    explicit RecordCursor(const RecordRegion& region)
        : start_(region.window_ + region.start_), at_(start_),
          text_end_(region.window_ + region.nul_at_), end_(region.window_ + region.end_),
          region_end_(end_), input_ends_(region.input_ends_),
          more_after_text_end_(!region.input_ends_ || region.nul_at_ != region.end_),
          stripe_bias_(reinterpret_cast<std::uintptr_t>(region.window_) -
                       reinterpret_cast<std::uintptr_t>(region.line_feeds_) * bytes_per_word_byte),
          word_(region.line_feeds_ + region.start_ / stripe_bytes),
          bits_(*word_ & (~std::uint64_t{0} << (region.start_ % stripe_bytes))) {
        find_line_feed();
    }

    // Cuts the next record.  False when the rest of the region is not a
    // whole record (more input must come first), and after the record that
    // reached a NUL (see past_nul).  The records before a NUL are cut from
    // the bytes before it; the one that reaches it, from all the bytes.
    bool next(Record& record) {
        const RecordEnd cut = cut_before(text_end_, more_after_text_end_);
        if (cut.taken == 0) [[unlikely]]
            return text_end_ != end_ && next_holding_nul(record);
        take(record, cut);
        return true;
    }

    // After the record that reached a NUL: goes on with the records after
    // it, cut before the next NUL, and says so; false when next stopped
    // for want of input.  (Kept apart from next, so that the bounds next
    // works within stay put while it cuts.)
    bool past_nul() {
        if (!at_nul_)
            return false;
        at_nul_ = false;
        end_ = region_end_;
        text_end_ = first_nul(at_, end_);
        more_after_text_end_ = !input_ends_ || text_end_ != end_;
        find_line_feed();
        return true;
    }

    // The bytes of the region taken by the records cut so far.
    std::size_t consumed() const {
        return static_cast<std::size_t>(at_ - start_);
    }

  private:
    // Where the record at at_ ends among the bytes before `limit`.
    RecordEnd cut_before(const char* limit, bool more_may_come) const {
        const auto ahead = static_cast<std::size_t>(line_feed_ - at_);
        // A CR before a line feed past the limit is read too, and plays no part.
        const bool cr_before = ahead > 0 && line_feed_[-1] == '\r';
        return find_record_end(static_cast<std::size_t>(limit - at_),
                               line_feed_ < limit ? ahead : no_line_feed, cr_before, more_may_come);
    }

    // The `length` bytes from `from`: the window holds text_padding bytes
    // past the region's end.
    PaddedText text(const char* from, std::size_t length) const {
        return PaddedText::within({from, static_cast<std::size_t>(end_ - from) + text_padding},
                                  length);
    }

    void take(Record& record, const RecordEnd& cut) {
        record = {text(at_, cut.text_length), cut.line_end};
        at_ += cut.taken;
        if (cut.line_end) {
            bits_ &= bits_ - 1; // that line feed is taken
            find_line_feed();
        }
    }

    // The record that reaches the NUL at text_end_: its text ends there.
    // Nothing more is cut until past_nul.
    bool next_holding_nul(Record& record) {
        const RecordEnd cut = cut_before(end_, !input_ends_);
        if (cut.taken == 0)
            return false;
        const char* from = at_;
        take(record, cut);
        if (at_ > text_end_) {
            record = {text(from, static_cast<std::size_t>(text_end_ - from)), false};
            text_end_ = end_ = line_feed_ = at_;
            at_nul_ = true;
        }
        return true;
    }

    // The first line-feed bit left: a line feed, or the end mark that the
    // reader sets at its end.
    void find_line_feed() {
        while (bits_ == 0)
            bits_ = *++word_;
        line_feed_ = stripe_of(word_) + std::countr_zero(bits_);
    }

    // The byte the first bit of `word` stands for.  Words and stripes go
    // in step, a word's 8 bytes for a stripe's 64, so that the walk moves
    // only the word and one scaled add finds its stripe.
    static constexpr std::uintptr_t bytes_per_word_byte = stripe_bytes / sizeof(std::uint64_t);
    const char* stripe_of(const std::uint64_t* word) const {
        return reinterpret_cast<const char*>(stripe_bias_ + reinterpret_cast<std::uintptr_t>(word) *
                                                                bytes_per_word_byte);
    }

    const char* start_;
    const char* at_;           // where the next record starts
    const char* text_end_;     // the next NUL, or end_
    const char* end_;          // where the bytes to cut end
    const char* region_end_;   // where the region's bytes end
    bool input_ends_;          // no byte follows end_
    bool more_after_text_end_; // a byte may follow text_end_: a NUL, or more input
    bool at_nul_ = false;      // next stopped after the record that reached a NUL
    // The window's address less the line-feed bits' times bytes_per_word_byte
    // (wrapping, as unsigned values do): see stripe_of.
    std::uintptr_t stripe_bias_;
    const std::uint64_t* word_; // the word of line-feed bits being walked
    std::uint64_t bits_;        // its bits not yet passed
    const char* line_feed_;     // the first line feed at or after at_, or end_
};
