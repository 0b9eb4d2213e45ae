// Text streams: the record reader and the buffered writers.
#include "text_stream.h"

#include "byte_search.h"
#include "text_stream_os.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void input_open(InputStream& in, ReadFunction read, void* source, bool ctrl_z_ends_input,
                char* block, std::size_t capacity) {
    in = InputStream{read, source, ctrl_z_ends_input, block, capacity, 0, 0, 0, false, 0};
}

// The offset of the first NUL in [from, in.end), or in.end.
static std::size_t next_nul(const InputStream& in, std::size_t from) {
    const auto* nul = static_cast<const char*>(std::memchr(in.block + from, '\0', in.end - from));
    return nul ? static_cast<std::size_t>(nul - in.block) : in.end;
}

// Moves the bytes not yet handed out to the front of the block and reads
// once into the room behind them.
static void fill(InputStream& in) {
    if (in.start > 0) {
        std::memmove(in.block, in.block + in.start, in.end - in.start);
        in.end -= in.start;
        in.nul_at -= in.start;
        in.start = 0;
    }
    int error = 0;
    const long n =
        in.read(in.source, in.block + in.end, in.capacity - block_padding - in.end, &error);
    if (n <= 0) {
        in.source_ended = true;
        if (n < 0)
            in.read_error = error;
        return;
    }
    const std::size_t fresh = in.end;
    in.end += static_cast<std::size_t>(n);
    if (in.ctrl_z_ends_input) {
        if (const void* ctrl_z = std::memchr(in.block + fresh, 0x1A, in.end - fresh)) {
            in.end = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - in.block);
            in.source_ended = true;
        }
    }
    if (in.nul_at == fresh)
        in.nul_at = next_nul(in, fresh);
}

// The first line feed in [p, p + size), or null.  Most lines are short:
// their line feed is found in the first 128 bytes without a call.
static const char* find_line_feed(const char* p, std::size_t size) {
    for (std::size_t at = 0; at < 128; at += 64) {
        if (at >= size)
            return nullptr;
        std::uint64_t mask = match_64(p + at, '\n');
        if (size - at < 64)
            mask &= (std::uint64_t{1} << (size - at)) - 1;
        if (mask != 0)
            return p + at + __builtin_ctzll(mask);
    }
    if (size <= 128)
        return nullptr;
    return static_cast<const char*>(std::memchr(p + 128, '\n', size - 128));
}

// A record ends after its line feed or after max_record_chars characters.
// Since CR LF counts as one character, deciding where a record ends may take
// one raw byte more than the record holds.
bool input_next_record(InputStream& in, Record& record) {
    constexpr std::size_t window = max_record_chars + 1;
    for (;;) {
        char* p = in.block + in.start;
        const std::size_t available = in.end - in.start;
        const char* lf = find_line_feed(p, std::min(available, window));
        std::size_t length = 0; // of the record
        std::size_t raw = 0;    // bytes it takes in the block
        if (lf) {
            const auto k = static_cast<std::size_t>(lf - p);
            if (k > 0 && p[k - 1] == '\r') {
                p[k - 1] = '\n';
                length = k;
                raw = k + 1;
            } else if (k < max_record_chars) {
                length = raw = k + 1;
            }
        }
        if (length == 0 && (available >= window || (in.source_ended && available > 0)))
            length = raw = std::min(available, max_record_chars);
        if (length > 0) {
            record.data = p;
            record.length = length;
            record.text_length = std::min(length, in.nul_at - in.start);
            in.start += raw;
            if (in.nul_at < in.start)
                in.nul_at = next_nul(in, in.start);
            return true;
        }
        if (in.source_ended)
            return false;
        fill(in);
    }
}

namespace {

struct OutputStream {
    int stream;
    bool immediate; // a terminal: written out call by call
    char* block;
    std::size_t capacity;
    std::size_t used;
};

constexpr std::size_t input_block_size = 256 * 1024;
constexpr std::size_t output_block_size = 256 * 1024;

char input_block[input_block_size + block_padding];
char output_block[output_block_size];
char message_block[output_block_size];

int input_fd = 0;
InputStream standard_input;
OutputStream standard_output{1, false, output_block, output_block_size, 0};
OutputStream standard_error{2, false, message_block, output_block_size, 0};

[[noreturn]] void output_failed(int error);

void flush(OutputStream& out) {
    if (out.used == 0)
        return;
    int error = 0;
    const bool written = os_write_all(out.stream, out.block, out.used, &error);
    out.used = 0;
    if (!written && out.stream == 1)
        output_failed(error);
}

void append(OutputStream& out, const char* data, std::size_t size) {
    if (size == 0)
        return; // an empty view may have no data pointer to copy from
    if (size > out.capacity - out.used) {
        flush(out);
        if (size > out.capacity) {
            int error = 0;
            if (!os_write_all(out.stream, data, size, &error) && out.stream == 1)
                output_failed(error);
            return;
        }
    }
    std::memcpy(out.block + out.used, data, size);
    out.used += size;
}

// Appends `text` with every line feed written as the platform's line end.
void put(OutputStream& out, std::string_view text) {
    if constexpr (os_line_end == "\n") {
        append(out, text.data(), text.size());
    } else {
        for (;;) {
            const std::size_t lf = text.find('\n');
            if (lf == std::string_view::npos)
                break;
            append(out, text.data(), lf);
            append(out, os_line_end.data(), os_line_end.size());
            text.remove_prefix(lf + 1);
        }
        append(out, text.data(), text.size());
    }
}

void end_call(OutputStream& out) {
    if (out.immediate)
        flush(out);
}

void output_failed(int error) {
    if (os_is_broken_pipe(error)) {
        flush(standard_error);
        os_end_for_broken_pipe();
    }
    write_message("Error Writing Output: ", os_error_text(error), "\n");
    finish_messages();
    std::exit(2);
}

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

// Appends the texts as one call; with LF line ends they need no translation,
// and when they fit, no more than copying.
void write_texts(OutputStream& out, std::string_view first, std::string_view second,
                 std::string_view third) {
    const std::size_t total = first.size() + second.size() + third.size();
    if (os_line_end == "\n" && total <= out.capacity - out.used) {
        char* at = out.block + out.used;
        copy_short(at, first.data(), first.size());
        copy_short(at + first.size(), second.data(), second.size());
        copy_short(at + first.size() + second.size(), third.data(), third.size());
        out.used += total;
    } else {
        put(out, first);
        put(out, second);
        put(out, third);
    }
    end_call(out);
}

} // namespace

void streams_open() {
    os_prepare_streams();
    standard_output.immediate = os_is_terminal(1);
    standard_error.immediate = os_is_terminal(2);
    input_open(standard_input, os_read, &input_fd, !os_is_terminal(0), input_block,
               sizeof input_block);
}

bool read_record(Record& record) {
    return input_next_record(standard_input, record);
}

// Copies `text` in whole 64-byte pieces: it may read up to 63 bytes past
// the end of `text` and write as far past `to + text.size()`.
inline void copy_in_pieces(char* to, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += 64)
        std::memcpy(to + i, text.data() + i, 64);
}

void write_output_line(std::string_view first, std::string_view second) {
    OutputStream& out = standard_output;
    const std::size_t total = first.size() + second.size() + 1;
    // Both texts lie in the reader's block, followed by its padding, so they
    // can be copied in whole pieces when the output block has room for them.
    if (os_line_end == "\n" && total + 2 * block_padding <= out.capacity - out.used) {
        char* at = out.block + out.used;
        copy_in_pieces(at, first);
        copy_in_pieces(at + first.size(), second);
        at[total - 1] = '\n';
        out.used += total;
        end_call(out);
        return;
    }
    write_texts(out, first, second, "\n");
}

void write_message(std::string_view first, std::string_view second, std::string_view third) {
    write_texts(standard_error, first, second, third);
}

int input_error() {
    return standard_input.read_error;
}

void close_input_and_output() {
    os_close(0);
    flush(standard_output);
    os_close(1);
}

void finish_messages() {
    flush(standard_error);
}

std::string_view error_text(int error) {
    return os_error_text(error);
}
