// Input in memory for a record reader, read the two ways catpath reads a
// file: by positional reads from any thread (MemoryFile, a ReadAtFunction),
// or as a stream from an offset on (MemoryStream, a ReadFunction), in
// chunks no longer than `chunk` (or than what `pick_chunk` says for each
// read).  A read that covers the byte at `fail_at` fails with `error` (a
// bad place on a disk); a stream with `error_at_end` fails with it once
// every byte was delivered (a connection reset).  Each keeps the largest
// power of two that divides the place and the length of every read asked
// for so far (and a positional read's offset), to show reads aligned; a
// file counts the bytes its positional reads delivered.
#pragma once

#include "streams/reader.h"
#include "streams/split_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>

// The largest power of two that divides `bits`, or `known` if smaller.
inline std::size_t common_alignment(std::size_t known, std::uint64_t bits) {
    return std::min(known, static_cast<std::size_t>(bits & (~bits + 1)));
}

struct MemoryFile {
    explicit MemoryFile(std::string_view bytes, std::int64_t fail_at_byte = -1)
        : data(bytes), fail_at(fail_at_byte) {}

    std::string_view data;
    std::int64_t fail_at = -1;
    int error = 5;
    std::size_t max_read = static_cast<std::size_t>(-1); // reads come back shorter
    std::mutex mutex;
    std::size_t read_alignment = std::size_t{1} << 20;
    std::uint64_t bytes_read = 0; // by positional reads
};

// Reads of `size` bytes at `offset` of `file`, as many as are there.
inline long read_memory_file(MemoryFile& f, char* buffer, std::size_t size, std::int64_t offset,
                             int* error) {
    if (f.fail_at >= offset && f.fail_at < offset + static_cast<std::int64_t>(size)) {
        *error = f.error;
        return -1;
    }
    if (offset >= static_cast<std::int64_t>(f.data.size()))
        return 0;
    const std::size_t n =
        std::min({size, f.max_read, f.data.size() - static_cast<std::size_t>(offset)});
    std::memcpy(buffer, f.data.data() + offset, n);
    return static_cast<long>(n);
}

inline long read_memory_at(void* file, char* buffer, std::size_t size, std::int64_t offset,
                           int* error) {
    auto& f = *static_cast<MemoryFile*>(file);
    // (One pass, too, reads once more where a short read ended: at the
    // end, wherever it lies.)
    if (offset < static_cast<std::int64_t>(f.data.size())) {
        std::lock_guard lock(f.mutex);
        f.read_alignment =
            common_alignment(f.read_alignment, reinterpret_cast<std::uintptr_t>(buffer) | size |
                                                   static_cast<std::uint64_t>(offset));
    }
    const long n = read_memory_file(f, buffer, size, offset, error);
    if (n > 0) {
        std::lock_guard lock(f.mutex);
        f.bytes_read += static_cast<std::uint64_t>(n);
    }
    return n;
}

// A SizeFunction over a MemoryFile.
inline std::int64_t memory_file_size(void* file) {
    return static_cast<std::int64_t>(static_cast<MemoryFile*>(file)->data.size());
}

struct MemoryStream {
    MemoryFile* file;
    std::int64_t offset = 0;
    std::size_t chunk = static_cast<std::size_t>(-1);
    std::function<std::size_t()> pick_chunk = nullptr;
    int error_at_end = 0;
    std::size_t read_alignment = std::size_t{1} << 20;
};

inline long read_memory(void* stream, char* buffer, std::size_t size, int* error) {
    auto& s = *static_cast<MemoryStream*>(stream);
    s.read_alignment =
        common_alignment(s.read_alignment, reinterpret_cast<std::uintptr_t>(buffer) | size);
    if (s.error_at_end != 0 && s.offset == static_cast<std::int64_t>(s.file->data.size())) {
        *error = s.error_at_end;
        return -1;
    }
    const std::size_t chunk = s.pick_chunk ? s.pick_chunk() : s.chunk;
    const long n = read_memory_file(*s.file, buffer, std::min(size, chunk), s.offset, error);
    if (n > 0)
        s.offset += n;
    return n;
}

// A MemoryStream's offset, and moving it, as a FileStream (aligned_read.h)
// takes them.
inline std::int64_t memory_offset(void* stream) {
    return static_cast<MemoryStream*>(stream)->offset;
}
inline void move_memory_to(void* stream, std::int64_t at) {
    static_cast<MemoryStream*>(stream)->offset = at;
}

// Bytes read as a stream from their start.
struct StreamedBytes {
    explicit StreamedBytes(std::string_view bytes, std::size_t chunk = static_cast<std::size_t>(-1),
                           int error_at_end = 0)
        : file(bytes), stream{&file, 0, chunk, nullptr, error_at_end} {}
    StreamedBytes(const StreamedBytes&) = delete;
    StreamedBytes& operator=(const StreamedBytes&) = delete;

    MemoryFile file;
    MemoryStream stream;
};
