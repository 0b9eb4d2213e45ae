// A reader's buffer of the size a test chooses, never smaller than the
// reader takes (ReaderLayout, reader.h): a size too small for it fails the
// test that chose it, by name, and that test goes on with the least size,
// rather than stopping every test of the program inside the reader.
#pragma once

#include "streams/reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

inline std::vector<char> reader_buffer(std::size_t bytes, std::size_t alignment = stripe_bytes) {
    const std::size_t least = min_reader_buffer(alignment);
    if (bytes < least) {
        ADD_FAILURE() << "a reader's buffer of " << bytes << " bytes, reads aligned to "
                      << alignment << ": the reader takes " << least << " at least";
        bytes = least;
    }
    return std::vector<char>(bytes);
}
