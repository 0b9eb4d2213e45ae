// Positional reads at any offset of a file that refuses reads off the
// alignment of its device's sectors (one opened for direct access,
// O_DIRECT): such a read is made from the multiple of the alignment before
// the offset, into the same buffer, and the bytes before the offset are
// dropped.  So a read lands aligned in the file wherever the caller reads.
#pragma once

#include "reader.h"
#include "split_file.h"

#include <cstddef>
#include <cstdint>

// Reads up to `size` bytes at `offset` of `file` into `buffer`, which
// holds `room` bytes (at least `size`, a multiple of `alignment`) and lies
// at a multiple of `alignment` in memory.  Returns the count, 0 at the
// file's end, or -1 with `*error` set to the system's error number.
long read_at_aligned(ReadAtFunction read_at, void* file, char* buffer, std::size_t room,
                     std::size_t size, std::int64_t offset, std::size_t alignment, int* error);

// A regular file read as a stream from its offset, each read landing
// aligned in the file: where the offset stands off the alignment, the read
// is a positional one (read_at_aligned), and the offset is moved on as a
// read would move it.  So after the first read every read starts at a
// multiple of the alignment: the reads of one pass over a regular file,
// which the pass reads of its pieces follow (pieces/piece_reader.h).
struct FileStream {
    ReadFunction read;                              // reads on from the offset, moving it
    void* source;                                   // what `read`, `offset`, `move_to` take
    ReadAtFunction read_at;                         // reads the same file at an offset
    void* file;                                     // what `read_at` takes
    std::int64_t (*offset)(void* source);           // where the next read starts, or -1
    void (*move_to)(void* source, std::int64_t at); // leaves the offset at `at`
    std::size_t alignment;
    // Where the next read starts, as far as the reads so far tell; -1 until
    // the first read asks the system (a read that stays on the alignment
    // needs no more than a count).
    std::int64_t next = -1;
};

// A ReadFunction (reader.h) over a FileStream: the buffer lies at a
// multiple of its alignment, and `size` is one.
long read_file_stream(void* stream, char* buffer, std::size_t size, int* error);
