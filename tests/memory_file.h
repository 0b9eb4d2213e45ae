// A regular file in memory, read with positional reads (a ReadAtFunction),
// from any thread; a read that reaches `fail_at` fails.  Also read as a
// stream, from its start, the way one reading of the whole file goes.
#pragma once

#include "streams/piece_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

struct MemoryFile {
    explicit MemoryFile(std::string_view bytes, std::int64_t fail_at_byte = -1)
        : data(bytes), fail_at(fail_at_byte) {}

    std::string_view data;
    std::int64_t fail_at = -1; // a read of this byte fails with `error`
    int error = 5;
    std::mutex mutex;
    // The largest power of two that divides the place, the length and the
    // offset of every read asked for so far.
    std::size_t read_alignment = std::size_t{1} << 20;
};

inline long read_memory_at(void* file, char* buffer, std::size_t size, std::int64_t offset,
                           int* error) {
    auto& f = *static_cast<MemoryFile*>(file);
    // (One reading, too, reads once more where a short read ended: at the
    // end, wherever it lies.)
    if (offset < static_cast<std::int64_t>(f.data.size())) {
        std::lock_guard lock(f.mutex);
        const auto bits =
            reinterpret_cast<std::uintptr_t>(buffer) | size | static_cast<std::uint64_t>(offset);
        f.read_alignment = std::min(f.read_alignment, static_cast<std::size_t>(bits & (~bits + 1)));
    }
    if (f.fail_at >= offset && f.fail_at < offset + static_cast<std::int64_t>(size)) {
        *error = f.error;
        return -1;
    }
    if (offset >= static_cast<std::int64_t>(f.data.size()))
        return 0;
    const std::size_t n = std::min(size, f.data.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, f.data.data() + offset, n);
    return static_cast<long>(n);
}

// A MemoryFile read as a stream from `offset` on (a ReadFunction).
struct MemoryFileStream {
    MemoryFile* file;
    std::int64_t offset = 0;
};

inline long read_memory_stream(void* source, char* buffer, std::size_t size, int* error) {
    auto& s = *static_cast<MemoryFileStream*>(source);
    const long n = read_memory_at(s.file, buffer, size, s.offset, error);
    if (n > 0)
        s.offset += n;
    return n;
}
