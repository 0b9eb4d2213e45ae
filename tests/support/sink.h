// Where a Writer's texts go in the tests: a string that records every write
// and, when asked, takes only `room` bytes in all, then fails the write that
// would pass them (keeping the part that fits) with `error`.
#pragma once

#include "streams/writer.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

struct Sink {
    std::string bytes;
    std::vector<std::size_t> writes; // the size of each write asked for
    std::size_t room = std::string::npos;
    int error = ENOSPC;
};

// A WriteFunction (streams/writer.h) over a Sink.
inline bool write_to_sink(void* sink, const char* data, std::size_t size, int* error) {
    auto& s = *static_cast<Sink*>(sink);
    s.writes.push_back(size);
    if (s.room != std::string::npos && s.bytes.size() + size > s.room) {
        s.bytes.append(data, s.room - s.bytes.size());
        *error = s.error;
        return false;
    }
    s.bytes.append(data, size);
    return true;
}

// An output stream as a test sees it: a writer over a Sink, gathering in a
// block of its own (small, so that texts straddle its end).
struct Captured {
    explicit Captured(std::size_t block_bytes = 256, LineBreak line_break = LineBreak::lf,
                      Flush when = Flush::at_block_end)
        : block(block_bytes),
          writer(write_to_sink, &sink, block.data(), block.size(), line_break, when) {}
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    // Everything written, once what is gathered is written out.
    const std::string& flushed() {
        writer.flush();
        return sink.bytes;
    }

    Sink sink;
    std::vector<char> block;
    Writer writer;
};
