// The source of one piece of a file.
#include "piece_source.h"

#include <algorithm>
#include <cstring>

long PieceSource::read(void* source, char* buffer, std::size_t size, int* error) {
    auto& piece = *static_cast<PieceSource*>(source);
    if (piece.ended_)
        return 0;
    const std::int64_t from = piece.offset_;
    std::int64_t want = std::min(static_cast<std::int64_t>(size), piece.cell_end(from) - from);
    // From exactly the cut, only the rest of the line under way is needed, so the read is kept
    // short.
    if (from == piece.next_cut_)
        want = std::min(want, piece.step_past_cut_);
    const long n = piece.read_at_(piece.file_, buffer, static_cast<std::size_t>(want), from, error);
    if (n <= 0) {
        piece.ended_ = true;
        piece.failed_ = n < 0;
        piece.at_file_end_ = n == 0;
        return n;
    }
    piece.offset_ += n;
    piece.at_file_end_ = n < want;
    // The byte at the cut itself must be searched: with a cut at 100, offset_ 100 means byte 99
    // was the last read.
    if (piece.offset_ <= piece.next_cut_)
        return n;
    // The piece ends just past the first line feed at or after the cut.
    const auto look_from = static_cast<std::size_t>(std::max(from, piece.next_cut_) - from);
    const void* line_feed =
        std::memchr(buffer + look_from, '\n', static_cast<std::size_t>(n) - look_from);
    if (line_feed == nullptr)
        return n;
    piece.ended_ = true;
    // Bytes read after the line feed are not handed over, but offset_ stays past them, and
    // offset_of_one_reading() goes on from there.
    return static_cast<long>(static_cast<const char*>(line_feed) - buffer) + 1;
}

std::int64_t PieceSource::offset_of_one_reading(char* spare, std::size_t spare_bytes) {
    // A cell that failed partway counts as unread: with from_ 0 and cells of 100 bytes, a failure
    // at 250 gives 200.
    if (failed_)
        return offset_ - (offset_ - from_) % cell_bytes_;
    if (offset_ == from_)
        return offset_;
    // The - 1 keeps an offset on a cell boundary in the cell just finished, so no further cell is
    // read.
    const std::int64_t end = cell_end(offset_ - 1);
    while (!at_file_end_ && offset_ < end) {
        int error = 0;
        const auto want = std::min(static_cast<std::size_t>(end - offset_), spare_bytes);
        const long n = read_at_(file_, spare, want, offset_, &error);
        if (n <= 0)
            break; // where one reading's read of the cell would have failed
        offset_ += n;
        at_file_end_ = static_cast<std::size_t>(n) < want;
    }
    return offset_;
}
