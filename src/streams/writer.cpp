// The buffered writer.
#include "writer.h"

#include "check.h"

#include <cstring>

Writer::Writer(WriteFunction write_function, void* sink, char* block, std::size_t capacity,
               LineEnd line_end, Flush when)
    : write_(write_function), sink_(sink), block_(block), capacity_(capacity),
      crlf_(line_end == LineEnd::crlf), every_call_(when == Flush::every_call) {}

void Writer::flush() {
    CATPATH_CHECK(used_ <= capacity_);
    if (used_ > 0 && error_ == 0)
        write_(sink_, block_, used_, &error_);
    used_ = 0;
}

void Writer::append(const char* data, std::size_t size) {
    if (size == 0)
        return; // an empty view may have no data to copy from
    if (size > capacity_ - used_) {
        flush();
        if (size > capacity_) {
            if (error_ == 0)
                write_(sink_, data, size, &error_);
            return;
        }
    }
    std::memcpy(block_ + used_, data, size);
    used_ += size;
}

// Appends `text` with every line feed written as the line end.
void Writer::put(std::string_view text) {
    if (!crlf_) {
        append(text.data(), text.size());
        return;
    }
    for (;;) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos)
            break;
        append(text.data(), lf);
        append("\r\n", 2);
        text.remove_prefix(lf + 1);
    }
    append(text.data(), text.size());
}

void Writer::end_call() {
    if (every_call_)
        flush();
}

namespace {

// memcpy for the short texts of a line, inlined: no call per piece.
inline void copy_short(char* to, const char* from, std::size_t n) {
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 <= n; i += 16)
            std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

// Copies `text` in steps of half a piece: it reads up to copy_step bytes past
// the text (the first step is taken even for an empty text), which its
// padding allows, and writes as far past `to + size`.  Most paths and file
// names take one or two steps.
constexpr std::size_t copy_step = piece_bytes / 2;
inline void copy_in_steps(char* to, PaddedText text) {
    std::memcpy(to, text.data(), copy_step);
    for (std::size_t i = copy_step; i < text.size(); i += copy_step)
        std::memcpy(to + i, text.data() + i, copy_step);
}

} // namespace

// With LF line ends the texts need no translation, and when they fit, no
// more than copying.
void Writer::write(std::string_view first, std::string_view second, std::string_view third) {
    const std::size_t total = first.size() + second.size() + third.size();
    if (!crlf_ && total <= capacity_ - used_) {
        char* at = block_ + used_;
        copy_short(at, first.data(), first.size());
        copy_short(at + first.size(), second.data(), second.size());
        copy_short(at + first.size() + second.size(), third.data(), third.size());
        used_ += total;
    } else {
        put(first);
        put(second);
        put(third);
    }
    end_call();
}

bool Writer::gather_line(PaddedText first, PaddedText second) {
    const std::size_t total = first.size() + second.size() + 1;
    // Each copy may write up to a step past its text: room for two.
    if (!gathers_lines() || total + 2 * copy_step > capacity_ - used_)
        return false;
    char* at = block_ + used_;
    copy_in_steps(at, first);
    copy_in_steps(at + first.size(), second);
    at[total - 1] = '\n';
    used_ += total;
    return true;
}

void Writer::write_line(PaddedText first, PaddedText second) {
    if (!gather_line(first, second))
        write(first.view(), second.view(), "\n");
}
