// catpath: cuts a path and a file name out of two consecutive comma-separated
// fields of every line of standard input and writes them joined.
//
// The entry: options, then the record loop, then the one place that decides
// how the process ends.
#include "options.h"
#include "records/run.h"
#include "streams/standard_streams.h"

namespace {

// Reports what failed and gives the exit status: 0 when the input was read
// to its end and everything was written, 2 when reading or writing failed.
// A reader of standard output that went away ends the process quietly.
int exit_status(StandardStreams& streams) {
    Writer& messages = streams.error;
    if (const int error = streams.output.error()) {
        if (is_broken_pipe(error)) {
            messages.flush();
            end_for_broken_pipe();
        }
        messages.write("Error Writing Output: ", error_text(error), "\n");
        messages.flush();
        return 2;
    }
    if (const int error = streams.input.read_error()) {
        messages.write("Error Reading Input: ", error_text(error), "\n");
        messages.flush();
        return 2;
    }
    messages.flush();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    StandardStreams& streams = open_standard_streams();
    RunOptions options;
    if (!parse_command_line(argc, argv, streams.error, options)) {
        streams.error.flush();
        return 1;
    }
    run_record_loop(options, streams.input, streams.output, streams.error);
    close_standard_input();
    close_standard_output();
    return exit_status(streams);
}
