// The process's standard streams: standard input as a record reader,
// standard output and standard error as writers, each over a fixed block of
// its own that lives as long as the process.  These are the tool's only
// globals.  Standard error's writer keeps an error only when its reader has
// gone away: any other failure to write a message is ignored.
#pragma once

#include "piece_source.h"
#include "reader.h"
#include "writer.h"

#include <string_view>

struct StandardStreams {
    RecordReader input;
    Writer output;
    Writer error;
};

// Prepares the three streams; call once, before anything is read or written.
// A stream that is a terminal is written call by call, any other in blocks;
// a Ctrl-Z ends the input unless standard input is a terminal.
StandardStreams& open_standard_streams();

// Standard input as a file to be read in pieces on every processor this
// process may use, when that pays: it is a regular file with more than
// 16 MiB left to read, standard output is not a terminal, and more than
// one processor is allowed.  False when it is to be read as a stream, by
// streams.input.
bool split_standard_input(SplitFile& split);

// Leaves standard input's offset at `offset`, where reading it as a stream
// would have left it.
void leave_standard_input_at(std::int64_t offset);

// Closes standard input.
void close_standard_input();

// Writes out what is gathered for standard output, then closes it.  Returns
// the system's error number when closing failed (a write error that the
// file system reports only then), else 0; a failed write is the writer's.
int close_standard_output();

// True when `error` says the reader of a stream has gone away.
bool is_broken_pipe(int error);

// Ends the process the way a filter ends when its reader has gone away.
[[noreturn]] void end_for_broken_pipe();

// The system's text for an error number.
std::string_view error_text(int error);
