// Text streams: the record reader and the buffered writers.
#include "text_stream.h"

#include "text_stream_os.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void input_open(InputStream& in, ReadFunction read, void* source, bool ctrl_z_ends_input,
                char* block, std::size_t capacity) {
    in = InputStream{read, source, ctrl_z_ends_input, block, capacity, 0, 0, false, 0};
}

// Moves the bytes not yet handed out to the front of the block and reads
// once into the room behind them.
static void fill(InputStream& in) {
    if (in.start > 0) {
        std::memmove(in.block, in.block + in.start, in.end - in.start);
        in.end -= in.start;
        in.start = 0;
    }
    int error = 0;
    const long n = in.read(in.source, in.block + in.end, in.capacity - in.end, &error);
    if (n <= 0) {
        in.source_ended = true;
        if (n < 0)
            in.read_error = error;
        return;
    }
    char* fresh = in.block + in.end;
    in.end += static_cast<std::size_t>(n);
    if (in.ctrl_z_ends_input) {
        if (auto* ctrl_z =
                static_cast<char*>(std::memchr(fresh, 0x1A, static_cast<std::size_t>(n)))) {
            in.end = static_cast<std::size_t>(ctrl_z - in.block);
            in.source_ended = true;
        }
    }
}

// A record ends after its line feed or after max_record_chars characters.
// Since CR LF counts as one character, deciding where a record ends may take
// one raw byte more than the record holds.
bool input_next_record(InputStream& in, char*& record, std::size_t& length) {
    constexpr std::size_t window = max_record_chars + 1;
    for (;;) {
        char* p = in.block + in.start;
        const std::size_t available = in.end - in.start;
        const auto* lf =
            static_cast<const char*>(std::memchr(p, '\n', std::min(available, window)));
        if (lf) {
            const auto k = static_cast<std::size_t>(lf - p);
            if (k > 0 && p[k - 1] == '\r') {
                p[k - 1] = '\n';
                record = p;
                length = k;
                in.start += k + 1;
                return true;
            }
            if (k < max_record_chars) {
                record = p;
                length = k + 1;
                in.start += k + 1;
                return true;
            }
        }
        if (available >= window || (in.source_ended && available > 0)) {
            record = p;
            length = std::min(available, max_record_chars);
            in.start += length;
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

constexpr std::size_t input_block_size = 64 * 1024;
constexpr std::size_t output_block_size = 64 * 1024;

char input_block[input_block_size];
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

} // namespace

void streams_open() {
    os_prepare_streams();
    standard_output.immediate = os_is_terminal(1);
    standard_error.immediate = os_is_terminal(2);
    input_open(standard_input, os_read, &input_fd, !os_is_terminal(0), input_block,
               input_block_size);
}

bool read_record(char*& record, std::size_t& length) {
    return input_next_record(standard_input, record, length);
}

int input_error() {
    return standard_input.read_error;
}

void write_output_line(std::string_view first, std::string_view second) {
    put(standard_output, first);
    put(standard_output, second);
    append(standard_output, os_line_end.data(), os_line_end.size());
    end_call(standard_output);
}

void write_message(std::string_view first, std::string_view second, std::string_view third) {
    put(standard_error, first);
    put(standard_error, second);
    put(standard_error, third);
    end_call(standard_error);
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
