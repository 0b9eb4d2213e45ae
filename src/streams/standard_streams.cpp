// The standard streams and their blocks.
#include "standard_streams.h"

#include "aligned_read.h"
#include "os/os.h"

#include <algorithm>

namespace {

// The reader's buffer: its index (a bit a byte), then the window, whose
// reads land aligned.
alignas(std::uint64_t) char input_buffer[reader_buffer_bytes(input_read_bytes)];
char output_block[output_block_bytes];
char message_block[message_block_bytes];

constexpr LineBreak line_break = os_crlf_line_breaks ? LineBreak::crlf : LineBreak::lf;

int input_stream = 0;
int output_stream = 1;
int error_stream = 2;

StandardStreams streams;

// Whether a Ctrl-Z ends standard input: decided once, when it is opened.
bool ctrl_z_ends_input = true;

Flush flush_for(int stream) {
    return os_is_terminal(stream) ? Flush::every_call : Flush::at_block_end;
}

std::int64_t offset_of(void* stream) {
    return os_offset(*static_cast<const int*>(stream));
}

void move_to(void* stream, std::int64_t at) {
    os_set_offset(*static_cast<const int*>(stream), at);
}

// Standard input when it is a regular file whose offset stands off the
// alignment: its first read lands aligned, so that a file opened for
// direct access is read at any offset, and the reads after it stay so.
// Any other stream is read as it comes, the reads of a regular file
// aligned from the start.
FileStream input_file{os_read, &input_stream,         os_read_at, &input_stream, offset_of,
                      move_to, default_read_alignment};

// Closes a stream that was written to.  A stream that was never open lost
// nothing that a write did not report.
int close_written(int stream) {
    const int error = os_close(stream);
    return os_is_not_open(error) ? 0 : error;
}

} // namespace

StandardStreams& open_standard_streams() {
    os_prepare_streams();
    streams.output = Writer(os_write, &output_stream, output_block, sizeof output_block, line_break,
                            flush_for(output_stream));
    streams.messages = Writer(os_write, &error_stream, message_block, sizeof message_block,
                              line_break, flush_for(error_stream));
    ctrl_z_ends_input = !os_is_terminal(input_stream);
    std::int64_t offset = 0, size = 0;
    const bool off_alignment = os_regular_file(input_stream, &offset, &size) &&
                               offset % static_cast<std::int64_t>(default_read_alignment) != 0;
    streams.input = off_alignment ? RecordReader(read_file_stream, &input_file, ctrl_z_ends_input,
                                                 input_buffer, sizeof input_buffer)
                                  : RecordReader(os_read, &input_stream, ctrl_z_ends_input,
                                                 input_buffer, sizeof input_buffer);
    return streams;
}

bool split_standard_input(SplitFile& split) {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    if (os_is_terminal(output_stream) || !os_regular_file(input_stream, &offset, &size) ||
        size - offset <= split_threshold)
        return false;
    // Output into the input file itself grows it as it is read: one pass
    // reads it as it then is.
    if (os_same_file(input_stream, output_stream) || os_same_file(input_stream, error_stream))
        return false;
    unsigned processors = os_allowed_processors();
    const unsigned quota = os_cpu_quota();
    if (quota != 0)
        processors = std::min(processors, quota);
    if (processors < 2)
        return false;
    split = standard_split_sizes();
    split.read_at = os_read_at;
    split.size_now = os_file_size;
    split.file = &input_stream;
    split.start = offset;
    split.size = size;
    split.workers = processors;
    split.ctrl_z_ends_input = ctrl_z_ends_input;
    split.shares_leads = os_reads_past_cache(input_stream);
    return true;
}

SplitFile standard_split_sizes() {
    return {.piece_bytes = split_piece_bytes,
            .read_bytes = input_read_bytes,
            .read_alignment = default_read_alignment,
            .spool_output_bytes = spool_block_bytes,
            .spool_message_bytes = spool_block_bytes};
}

void leave_standard_input_at(std::int64_t offset) {
    os_set_offset(input_stream, offset);
}

void close_standard_input() {
    os_close(input_stream);
}

int close_standard_output() {
    streams.output.flush();
    return close_written(output_stream);
}

int close_standard_error() {
    return close_written(error_stream);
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
