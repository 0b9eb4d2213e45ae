// The process's standard streams: standard input as a record reader,
// standard output and standard error as writers, each over a fixed block of
// its own that lives as long as the process.
#pragma once

#include "reader.h"
#include "split_file.h"
#include "writer.h"

#include <string_view>

// What one read of standard input asks for, and the blocks that gather
// standard output and standard error.
constexpr std::size_t input_read_bytes = 256 * 1024;
constexpr std::size_t output_block_bytes = 128 * 1024;
constexpr std::size_t message_block_bytes = 128 * 1024;

// Standard input is read in pieces when more than split_threshold bytes of
// a regular file are left: below it a second processor does not pay for
// its start.  The file is split every split_piece_bytes, and a worker
// gathers up to spool_block_bytes of each output stream of a piece before
// its turn: a piece's output, as a rule.
constexpr std::int64_t split_threshold = 16 * 1024 * 1024;
constexpr std::size_t split_piece_bytes = 512 * 1024;
constexpr std::size_t spool_block_bytes = 512 * 1024;

// Standard input's sizes as a file to be read in pieces: the split points,
// the reads and the spools; the file itself, its size and the workers are
// split_standard_input's.
SplitFile standard_split_sizes();

struct StandardStreams {
    RecordReader input;
    Writer output;
    Writer messages;
};

// Prepares the three streams; call once, before anything is read or written.
// A stream that is a terminal is written call by call, any other in blocks;
// a Ctrl-Z ends the input unless standard input is a terminal.
StandardStreams& open_standard_streams();

// Standard input as a file to be read in pieces on every processor this
// process may use, when that pays: it is a regular file with more than
// split_threshold bytes left to read, standard output is not a terminal,
// and more than one processor is allowed.  False when it is to be read as a
// stream, by the input reader.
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

// Closes standard error, once its messages are written out.  Returns the
// system's error number when closing failed, else 0.
int close_standard_error();

// True when `error` says the reader of a stream has gone away.
bool is_broken_pipe(int error);

// Ends the process the way a filter ends when its reader has gone away.
[[noreturn]] void end_for_broken_pipe();

// The system's text for an error number.
std::string_view error_text(int error);
