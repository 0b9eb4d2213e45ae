// The record reader.
#include "reader.h"

#include "byte_scan.h"
#include "check.h"

#include <algorithm>
#include <cstring>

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

RecordReader::RecordReader(ReadFunction read, void* source, bool ctrl_z_ends_input, char* block,
                           std::size_t capacity)
    : read_(read), source_(source), ctrl_z_ends_input_(ctrl_z_ends_input), block_(block),
      capacity_(capacity) {
    CATPATH_CHECK(capacity >= min_reader_block);
    check();
}

void RecordReader::check() const {
    CATPATH_CHECK(start_ <= nul_at_ && nul_at_ <= end_);
    CATPATH_CHECK(end_ + text_padding <= capacity_);
}

// The offset of the first NUL in [from, end_), or end_.
std::size_t RecordReader::next_nul(std::size_t from) const {
    const void* nul = std::memchr(block_ + from, '\0', end_ - from);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - block_) : end_;
}

void RecordReader::fill() {
    if (start_ > 0) {
        std::memmove(block_, block_ + start_, end_ - start_);
        end_ -= start_;
        nul_at_ -= start_;
        start_ = 0;
    }
    int error = 0;
    const long n = read_(source_, block_ + end_, capacity_ - text_padding - end_, &error);
    if (n <= 0) {
        source_ended_ = true;
        if (n < 0)
            read_error_ = error;
        return;
    }
    const std::size_t fresh = end_;
    end_ += static_cast<std::size_t>(n);
    if (ctrl_z_ends_input_) {
        if (const void* ctrl_z = std::memchr(block_ + fresh, 0x1A, end_ - fresh)) {
            end_ = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - block_);
            source_ended_ = true;
        }
    }
    if (nul_at_ == fresh)
        nul_at_ = next_nul(fresh);
    check();
}

bool RecordReader::next(Record& record) {
    for (;;) {
        char* unread = block_ + start_;
        const std::size_t available = end_ - start_;
        const PaddedText window(unread, std::min(available, max_record_chars + 1));
        std::size_t line_feed = find_line_feed(window);
        if (line_feed == window.size())
            line_feed = no_line_feed;
        const bool cr_before =
            line_feed != no_line_feed && line_feed > 0 && unread[line_feed - 1] == '\r';
        const RecordEnd cut = find_record_end(available, line_feed, cr_before, !source_ended_);
        if (cut.length > 0) {
            if (cut.folds_crlf)
                unread[cut.length - 1] = '\n';
            record.line = PaddedText(unread, cut.length);
            record.text_length = std::min(cut.length, nul_at_ - start_);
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
