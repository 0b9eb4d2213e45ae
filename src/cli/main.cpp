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

// A reader of standard output or standard error that went away ends the
// process quietly, as a filter ends on SIGPIPE.
void end_if_reader_gone(int error) {
    if (is_broken_pipe(error))
        end_for_broken_pipe();
}

// Writes out the messages and closes standard error.  False when that
// failed otherwise than by its reader going away.
bool finish_messages(Writer& messages) {
    messages.flush();
    end_if_reader_gone(messages.error());
    return messages.error() == 0 && close_standard_error() == 0;
}

// Reports every failure, reading first, and gives the exit status: 0 when
// the input was read to its end and everything was written, 2 when reading
// or writing failed.  A failure to write the messages themselves cannot be
// told on standard error: the status alone tells it.  A reader of either
// output stream that went away ends the process quietly instead.
int finish_run(StandardStreams& streams, int read_error, int close_error) {
    Writer& messages = streams.messages;
    end_if_reader_gone(messages.error());
    int status = 0;
    if (read_error != 0) {
        messages.write("Error Reading Input: ", error_text(read_error), "\n");
        status = 2;
    }
    const int write_error = streams.output.error() != 0 ? streams.output.error() : close_error;
    if (write_error != 0) {
        if (is_broken_pipe(write_error)) {
            finish_messages(messages);
            end_for_broken_pipe();
        }
        messages.write("Error Writing Output: ", error_text(write_error), "\n");
        status = 2;
    }
    return finish_messages(messages) ? status : 2;
}

} // namespace

int main(int argc, char** argv) {
    StandardStreams& streams = open_standard_streams();
    RunOptions options;
    if (!parse_command_line(argc, argv, streams.messages, options)) {
        streams.messages.flush();
        end_if_reader_gone(streams.messages.error());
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
