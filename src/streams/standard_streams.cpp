// The standard streams and their blocks.
#include "standard_streams.h"

#include "os.h"

namespace {

// What one read of standard input asks for, and the blocks that gather
// standard output and standard error.
constexpr std::size_t input_read_bytes = 256 * 1024;
constexpr std::size_t output_block_bytes = 128 * 1024;
constexpr std::size_t message_block_bytes = 128 * 1024;

// Standard input is read in pieces when more than split_threshold bytes of
// a file are left: below it a second processor does not pay for its start
// (measured on a 2-core machine: 8 MiB no faster, 16 MiB even, 64 MiB 0.64
// times the time on one processor).  Each worker cuts pieces of
// split_piece_bytes and gathers up to a block of each output stream before
// its piece's turn: a piece's output, as a rule.
constexpr std::int64_t split_threshold = 16 * 1024 * 1024;
constexpr std::size_t split_piece_bytes = 1024 * 1024;
constexpr std::size_t split_block_bytes = 1024 * 1024;

// The reader's buffer: its index (a bit a byte), then the block, whose reads
// land aligned.
alignas(std::uint64_t) char input_buffer[reader_buffer_bytes(input_read_bytes)];
char output_block[output_block_bytes];
char message_block[message_block_bytes];

constexpr LineEnd line_end = os_crlf_line_ends ? LineEnd::crlf : LineEnd::lf;

int input_stream = 0;
int output_stream = 1;
int error_stream = 2;

StandardStreams streams;

Flush flush_for(int stream) {
    return os_is_terminal(stream) ? Flush::every_call : Flush::at_block_end;
}

// Standard error's writes: a failure is passed on only when the reader has
// gone away; any other is ignored, so that a message that cannot be written
// never stops the run.
bool write_messages(void* sink, const char* data, std::size_t size, int* error) {
    int failure = 0;
    if (os_write(sink, data, size, &failure) || !os_is_broken_pipe(failure))
        return true;
    *error = failure;
    return false;
}

} // namespace

StandardStreams& open_standard_streams() {
    os_prepare_streams();
    streams.output = Writer(os_write, &output_stream, output_block, sizeof output_block, line_end,
                            flush_for(output_stream));
    streams.error = Writer(write_messages, &error_stream, message_block, sizeof message_block,
                           line_end, flush_for(error_stream));
    streams.input = RecordReader(os_read, &input_stream, !os_is_terminal(input_stream),
                                 input_buffer, sizeof input_buffer);
    return streams;
}

bool split_standard_input(SplitFile& split) {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    if (os_is_terminal(output_stream) || !os_regular_file(input_stream, &offset, &size) ||
        size - offset <= split_threshold)
        return false;
    const unsigned processors = os_allowed_processors();
    if (processors < 2)
        return false;
    split = {os_read_at,        &input_stream,    offset,           size,
             split_piece_bytes, processors,       input_read_bytes, default_read_alignment,
             split_block_bytes, split_block_bytes};
    return true;
}

void leave_standard_input_at(std::int64_t offset) {
    os_set_offset(input_stream, offset);
}

void close_standard_input() {
    os_close(input_stream);
}

int close_standard_output() {
    streams.output.flush();
    const int error = os_close(output_stream);
    // A stream that was never open lost nothing that a write did not report.
    return os_is_not_open(error) ? 0 : error;
}

bool is_broken_pipe(int error) {
    return os_is_broken_pipe(error);
}

void end_for_broken_pipe() {
    os_end_for_broken_pipe();
}

std::string_view error_text(int error) {
    return os_error_text(error);
}
