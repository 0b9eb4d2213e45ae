// The buffered writer.
#include "writer.h"

#include "check.h"

#include <cstring>

Writer::Writer(WriteFunction write_function, void* sink, char* block, std::size_t capacity,
               LineBreak line_break, Flush when)
    : write_(write_function), sink_(sink), block_(block), capacity_(capacity),
      crlf_(line_break == LineBreak::crlf), every_call_(when == Flush::every_call),
      line_room_(crlf_ || every_call_ ? 0 : capacity) {}

// Writes `size` bytes through the write function, unless a write failed
// before; a failure is kept, and no line is copied into the block after it.
void Writer::write_out(const char* data, std::size_t size) {
    if (error_ != 0)
        return;
    if (!write_(sink_, data, size, &error_))
        line_room_ = 0;
}

void Writer::flush() {
    CATPATH_CHECK(used_ <= capacity_);
    if (used_ > 0)
        write_out(block_, used_);
    used_ = 0;
}

void Writer::append(const char* data, std::size_t size) {
    if (size == 0)
        return; // an empty view may have no data to copy from
    if (size > capacity_ - used_) {
        flush();
        if (size > capacity_) {
            write_out(data, size);
            return;
        }
    }
    std::memcpy(block_ + used_, data, size);
    used_ += size;
}

// Appends `text` with every line feed written as the line break.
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

// memcpy for the short texts of a line, inlined: no call per text.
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

} // namespace

// With LF line breaks the texts need no translation, and when they fit, no
// more than copying.
void Writer::write(std::string_view head, std::string_view body, std::string_view tail) {
    const std::size_t total = head.size() + body.size() + tail.size();
    if (!crlf_ && total <= capacity_ - used_) {
        char* at = block_ + used_;
        copy_short(at, head.data(), head.size());
        copy_short(at + head.size(), body.data(), body.size());
        copy_short(at + head.size() + body.size(), tail.data(), tail.size());
        used_ += total;
    } else {
        put(head);
        put(body);
        put(tail);
    }
    end_call();
}

// The writer's own write, as one call: the texts through put, which writes
// line feeds as the line break.
[[gnu::noinline]] bool Writer::write_padded_slowly(PaddedText head, PaddedText body,
                                                   bool line_break) {
    struct Put {
        Writer& writer;
        void text(PaddedText t) {
            writer.put(t.view());
        }
        void line_break(bool ends) {
            if (ends)
                writer.put({&line_feed, 1});
        }
    } put{*this};
    lay_out_line(put, line_break, head, body);
    end_call();
    return error_ == 0;
}
