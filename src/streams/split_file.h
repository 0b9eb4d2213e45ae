// A regular file to be read in pieces: how to read it by position and
// learn its size, where reading starts, and the sizes a run in pieces
// works with.  Standard input is described so (standard_streams.h), and
// the pieces read it (pieces/).
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `size` bytes at `offset` of `file`.  Returns the count, 0 at
// the file's end, or -1 with `*error` set to the system's error number.
using ReadAtFunction = long (*)(void* file, char* buffer, std::size_t size, std::int64_t offset,
                                int* error);

// The size of `file` now.
using SizeFunction = std::int64_t (*)(void* file);

// A regular file to be read in pieces, and how: every size here is the
// code's own choice (standard_streams.cpp), or a test's.
struct SplitFile {
    ReadAtFunction read_at = nullptr;
    SizeFunction size_now = nullptr;
    void* file = nullptr;
    std::int64_t start = 0;              // where reading starts
    std::int64_t size = 0;               // the file's size when it was looked at
    std::size_t piece_bytes = 0;         // a multiple of read_bytes
    std::size_t workers = 1;             // how many may cut pieces at the same time
    std::size_t read_bytes = 0;          // what each pass read asks for
    std::size_t read_alignment = 0;      // see ReaderLayout (reader.h)
    std::size_t spool_output_bytes = 0;  // the blocks a piece's output lines and
    std::size_t spool_message_bytes = 0; // messages are gathered in before its turn
    bool ctrl_z_ends_input = true;
    // Each read goes to the device (os_reads_past_cache): the leads of
    // pieces are read once and shared (pieces/piece_leads.h).  Through the
    // cache a second read is a copy, cheaper than sharing.
    bool shares_leads = false;
};
