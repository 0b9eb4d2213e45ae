// Text streams over the operating system's raw I/O.
//
// Input: one rolling block buffer.  The reader fills it with large reads and
// hands out records cut from it; a record stays valid until the next call.
// CR LF reads as LF (also split across reads), a Ctrl-Z byte ends the input
// unless the source is a terminal, and a record is at most
// max_record_chars characters, line feed included.
//
// Output: every line feed written is the platform's line end.  A stream that
// is a terminal is written out call by call; any other is written in blocks.
#pragma once

#include <cstddef>
#include <string_view>

// The longest record one read delivers, its line feed included.
constexpr std::size_t max_record_chars = 509;

// Room the reader keeps free at the end of its block, so that a record is
// always followed by that many readable bytes (see byte_search.h).
constexpr std::size_t block_padding = 64; // = search_overread

// One record in the reader's block.
struct Record {
    char* data;
    std::size_t length;      // line feed included, if it has one
    std::size_t text_length; // up to the first NUL, or `length`
};

// Reads up to `size` bytes into `buffer`.  Returns the count, 0 at the end of
// the input, or -1 with `*error` set to the system's error number.
using ReadFunction = long (*)(void* source, char* buffer, std::size_t size, int* error);

struct InputStream {
    ReadFunction read;
    void* source;
    bool ctrl_z_ends_input;
    char* block;
    std::size_t capacity;
    std::size_t start;  // first byte not yet handed out
    std::size_t end;    // one past the last byte read
    std::size_t nul_at; // the first NUL at or after `start`, or `end`
    bool source_ended;  // no more reads: end of input, Ctrl-Z or an error
    int read_error;     // the error that ended the input, 0 if none
};

// `capacity` must exceed max_record_chars + 1 + block_padding.
void input_open(InputStream& in, ReadFunction read, void* source, bool ctrl_z_ends_input,
                char* block, std::size_t capacity);

// Cuts the next record.  Returns false when the input is exhausted.
// The record's bytes may be changed in place by the caller, and stay valid
// until the next call.
bool input_next_record(InputStream& in, Record& record);

// The process's standard streams.

// Prepares the standard streams; call once before any other function below.
void streams_open();

// Reads the next record from standard input (see input_next_record).
bool read_record(Record& record);

// The system's error number of a failed read of standard input, 0 if none.
int input_error();

// Writes `first`, then `second`, then a line end to standard output, as one
// call.  Each text must be followed by block_padding readable bytes, as a
// record's text in the reader's block is.
void write_output_line(std::string_view first, std::string_view second);

// Writes the concatenated texts to standard error, as one call.
void write_message(std::string_view first, std::string_view second = {},
                   std::string_view third = {});

// Closes standard input and standard output, writing out what is buffered.
void close_input_and_output();

// Writes out what is buffered for standard error.  Call before the process exits.
void finish_messages();

// The system's text for an error number.
std::string_view error_text(int error);
