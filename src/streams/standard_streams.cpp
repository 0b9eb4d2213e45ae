// The standard streams and their blocks.
#include "standard_streams.h"

#include "os.h"

namespace {

constexpr std::size_t input_block_size = 256 * 1024;
constexpr std::size_t output_block_size = 128 * 1024;

// The reader's buffer: its index (a quarter of the block), then the block.
alignas(std::uint64_t) char input_block[input_block_size + text_padding +
                                        2 * sizeof(std::uint64_t) *
                                            reader_index_words(input_block_size + text_padding)];
char output_block[output_block_size];
char message_block[output_block_size];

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
    streams.output = Writer(os_write, &output_stream, output_block, sizeof output_block,
                            os_line_end, flush_for(output_stream));
    streams.error = Writer(write_messages, &error_stream, message_block, sizeof message_block,
                           os_line_end, flush_for(error_stream));
    streams.input = RecordReader(os_read, &input_stream, !os_is_terminal(input_stream), input_block,
                                 sizeof input_block);
    return streams;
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
