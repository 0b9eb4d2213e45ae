// Positional reads that land aligned.
#include "aligned_read.h"

#include "check.h"

#include <algorithm>
#include <cstring>

// A stream read starting off the alignment becomes a positional read begun early, whose leading
// bytes are dropped by sliding the rest forward. Aligned reads go straight through, with the next
// offset tracked by adding counts.
long read_at_aligned(ReadAtFunction read_at, void* file, char* buffer, std::size_t room,
                     std::size_t size, std::int64_t offset, std::size_t alignment, int* error) {
    CATPATH_CHECK(offset >= 0 && size <= room && room % alignment == 0);
    const auto skew = static_cast<std::size_t>(offset % static_cast<std::int64_t>(alignment));
    if (skew == 0)
        return read_at(file, buffer, size, offset, error);
    // With alignment 512, offset 700 and size 1024, skew is 188 and whole 1536. A room of 1024
    // caps whole, so at most 836 bytes are kept, ending at 1536, aligned again.
    const std::size_t whole = std::min(room, (skew + size + alignment - 1) / alignment * alignment);
    const std::int64_t from = offset - static_cast<std::int64_t>(skew);
    // A short read is not the end: read on until past the bytes dropped.
    std::size_t got = 0;
    while (got <= skew) {
        const long n =
            read_at(file, buffer + got, whole - got, from + static_cast<std::int64_t>(got), error);
        if (n <= 0)
            return n; // the file ends before `offset`, or a read failed
        got += static_cast<std::size_t>(n);
    }
    const std::size_t kept = std::min(got - skew, size);
    // The ranges overlap when more than skew bytes are kept.
    std::memmove(buffer, buffer + skew, kept);
    return static_cast<long>(kept);
}

long read_file_stream(void* stream, char* buffer, std::size_t size, int* error) {
    auto& s = *static_cast<FileStream*>(stream);
    const auto alignment = static_cast<std::int64_t>(s.alignment);
    if (s.next < 0 || s.next % alignment != 0)
        s.next = s.offset(s.source);
    long n = 0;
    // An unknown offset (-1) also takes the plain read.
    if (s.next <= 0 || s.next % alignment == 0) {
        n = s.read(s.source, buffer, size, error);
    } else {
        n = read_at_aligned(s.read_at, s.file, buffer, size, size, s.next, s.alignment, error);
        if (n > 0)
            s.move_to(s.source, s.next + n);
    }
    // An unknown offset stays negative, so the next call asks again.
    if (n > 0 && s.next >= 0)
        s.next += n;
    return n;
}
