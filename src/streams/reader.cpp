// The record reader.
#include "reader.h"

#include "byte_scan.h"
#include "check.h"

#include <algorithm>
#include <cstring>
#include <memory>

RecordEnd find_record_end(std::size_t available, std::size_t line_feed, bool cr_before,
                          bool more_may_come) {
    if (line_feed != no_line_feed) {
        if (cr_before) // the CR becomes the record's line feed; the LF is taken too
            return {line_feed, line_feed + 1, true};
        if (line_feed < max_record_chars)
            return {line_feed + 1, line_feed + 1, false};
        // A line feed just past a full record starts the next one.
    }
    if (available > max_record_chars || (!more_may_come && available > 0)) {
        const std::size_t length = std::min(available, max_record_chars);
        return {length, length, false};
    }
    return {0, 0, false};
}

RecordReader::RecordReader(ReadFunction read, void* source, bool ctrl_z_ends_input, char* buffer,
                           std::size_t size)
    : read_(read), source_(source), ctrl_z_ends_input_(ctrl_z_ends_input) {
    CATPATH_CHECK(size >= min_reader_block);
    const std::size_t words = reader_index_words(size);
    void* aligned = buffer;
    std::size_t room = size;
    std::align(alignof(std::uint64_t), 2 * sizeof(std::uint64_t) * words, aligned, room);
    line_feeds_ = static_cast<std::uint64_t*>(aligned);
    commas_ = line_feeds_ + words;
    block_ = reinterpret_cast<char*>(commas_ + words);
    capacity_ = reader_block_bytes(size);
    CATPATH_CHECK(block_ + capacity_ <= buffer + size);
    // The searches read the word after the one that holds their start, which
    // is at most end <= capacity - text_padding: that word is in the index.
    CATPATH_CHECK(index_words(capacity_) + 1 <= words);
    check();
}

void RecordReader::check() const {
    CATPATH_CHECK(start_ <= nul_at_ && nul_at_ <= end_);
    CATPATH_CHECK(end_ + text_padding <= capacity_);
    CATPATH_CHECK(indexed_ == end_);
}

// The offset of the first NUL in [from, end_), or end_.
std::size_t RecordReader::next_nul(std::size_t from) const {
    const void* nul = std::memchr(block_ + from, '\0', end_ - from);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - block_) : end_;
}

// Classifies every piece from the one that holds `from` up to end_.  The
// last piece may run into the free room: its bits past end_ are never asked,
// and a NUL or Ctrl-Z there is no reason to look.
void RecordReader::classify(std::size_t from) {
    std::size_t piece = from / piece_bytes;
    const std::size_t whole = end_ / piece_bytes - piece;
    std::uint64_t rare =
        classify_block_(block_ + piece * piece_bytes, whole, line_feeds_ + piece, commas_ + piece);
    piece += whole;
    if (piece * piece_bytes < end_) { // the last piece ends in the free room
        const PieceClass found = classify_64<match_64>(block_ + piece * piece_bytes);
        line_feeds_[piece] = found.line_feeds;
        commas_[piece] = found.commas;
        rare |= found.rare & low_bits(end_ - piece * piece_bytes);
    }
    indexed_ = end_;
    if (rare != 0)
        look_for_rare_bytes(from);
}

// A Ctrl-Z among the bytes from `fresh` ends the input there; the first NUL
// is tracked for the records' texts.
void RecordReader::look_for_rare_bytes(std::size_t fresh) {
    if (ctrl_z_ends_input_) {
        if (const void* ctrl_z = std::memchr(block_ + fresh, 0x1A, end_ - fresh)) {
            end_ = indexed_ = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - block_);
            source_ended_ = true;
        }
    }
    if (nul_at_ >= fresh)
        nul_at_ = next_nul(fresh);
}

void RecordReader::fill() {
    std::size_t from = end_; // the first byte not classified where it now lies
    if (start_ > 0) {
        std::memmove(block_, block_ + start_, end_ - start_);
        end_ -= start_;
        nul_at_ -= start_;
        start_ = 0;
        from = 0;
    }
    int error = 0;
    const long n = read_(source_, block_ + end_, capacity_ - text_padding - end_, &error);
    if (n <= 0) {
        source_ended_ = true;
        if (n < 0)
            read_error_ = error;
        classify(from);
        check();
        return;
    }
    const std::size_t fresh = end_;
    end_ += static_cast<std::size_t>(n);
    if (nul_at_ == fresh)
        nul_at_ = end_; // until a NUL is found among the fresh bytes
    classify(from);
    check();
}

void RecordReader::take(std::size_t count) {
    CATPATH_CHECK(count <= nul_at_ - start_);
    CATPATH_CHECK(count == 0 || block_[start_ + count - 1] == '\n');
    start_ += count;
    check();
}

bool RecordReader::next(Record& record) {
    for (;;) {
        char* unread = block_ + start_;
        const std::size_t available = end_ - start_;
        const std::size_t window_end = start_ + std::min(available, max_record_chars + 1);
        const std::size_t found = first_bit(line_feeds_, start_, window_end);
        const std::size_t line_feed = found < window_end ? found - start_ : no_line_feed;
        const bool cr_before =
            line_feed != no_line_feed && line_feed > 0 && unread[line_feed - 1] == '\r';
        const RecordEnd cut = find_record_end(available, line_feed, cr_before, !source_ended_);
        if (cut.length > 0) {
            if (cut.folds_crlf)
                unread[cut.length - 1] = '\n';
            record.line = PaddedText(unread, cut.length);
            record.text_length = std::min(cut.length, nul_at_ - start_);
            record.commas = {commas_, start_};
            start_ += cut.taken;
            if (nul_at_ < start_)
                nul_at_ = next_nul(start_);
            check();
            return true;
        }
        if (source_ended_)
            return false;
        fill();
    }
}
