// catpath: cuts a path and a file name out of two consecutive comma-separated
// fields of every line of standard input and writes them joined.
//
// The entry: options, then the record loop, then the one place that decides
// how the process ends.
#include "options.h"
#include "pieces/piece_run.h"
#include "records/run.h"
#include "streams/standard_streams.h"

namespace {

// Writes out the messages; a reader of standard error that went away ends
// the process as one of standard output does.
void flush_messages(Writer& messages) {
    messages.flush();
    if (messages.error() != 0)
        end_for_broken_pipe();
}

// Reports every failure, reading first, and gives the exit status: 0 when
// the input was read to its end and everything was written, 2 when reading
// or writing failed.  A reader of either output stream that went away ends
// the process quietly instead.
int finish_run(StandardStreams& streams, int read_error, int close_error) {
    Writer& messages = streams.messages;
    if (messages.error() != 0)
        end_for_broken_pipe();
    int status = 0;
    if (read_error != 0) {
        messages.write("Error Reading Input: ", error_text(read_error), "\n");
        status = 2;
    }
    const int write_error = streams.output.error() != 0 ? streams.output.error() : close_error;
    if (write_error != 0) {
        if (is_broken_pipe(write_error)) {
            flush_messages(messages);
            end_for_broken_pipe();
        }
        messages.write("Error Writing Output: ", error_text(write_error), "\n");
        status = 2;
    }
    flush_messages(messages);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    StandardStreams& streams = open_standard_streams();
    RunOptions options;
    if (!parse_command_line(argc, argv, streams.messages, options)) {
        flush_messages(streams.messages);
        return 1;
    }
    int read_error = 0;
    SplitFile split;
    PieceEnd end;
    if (split_standard_input(split) &&
        run_in_pieces(options, split, streams.output, streams.messages, end)) {
        leave_standard_input_at(end.offset);
        read_error = end.read_error;
    } else {
        run_record_loop(options, streams.input, streams.output, streams.messages);
        read_error = streams.input.read_error();
    }
    close_standard_input();
    const int close_error = close_standard_output();
    return finish_run(streams, read_error, close_error);
}
