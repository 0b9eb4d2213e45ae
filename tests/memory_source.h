// A record reader's source in memory: the bytes of a string, delivered in
// pieces no longer than `chunk` (or than what `pick_chunk` says for each
// read), then the end of the input, or a read error.
#pragma once

#include "streams/reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

struct MemorySource {
    std::string_view data;
    std::size_t chunk = 4096;
    int error_at_end = 0; // fail with this error once the data is delivered
    std::function<std::size_t()> pick_chunk = nullptr;
    std::size_t position = 0;
    // The largest power of two that divides the place and the length of
    // every read asked for so far.
    std::size_t read_alignment = std::size_t{1} << 20;
};

// A ReadFunction over a MemorySource.
inline long read_memory(void* source, char* buffer, std::size_t size, int* error) {
    auto& src = *static_cast<MemorySource*>(source);
    const auto place_and_size = reinterpret_cast<std::uintptr_t>(buffer) | size;
    src.read_alignment = std::min(src.read_alignment,
                                  static_cast<std::size_t>(place_and_size & (~place_and_size + 1)));
    if (src.position == src.data.size() && src.error_at_end != 0) {
        *error = src.error_at_end;
        return -1;
    }
    const std::size_t chunk = src.pick_chunk ? src.pick_chunk() : src.chunk;
    const std::size_t n = std::min({size, chunk, src.data.size() - src.position});
    std::memcpy(buffer, src.data.data() + src.position, n);
    src.position += n;
    return static_cast<long>(n);
}
