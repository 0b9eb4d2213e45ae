// The source of one piece of a file.
#include "piece_source.h"

#include <algorithm>
#include <cstring>

long PieceSource::read(void* source, char* buffer, std::size_t size, int* error) {
    auto& piece = *static_cast<PieceSource*>(source);
    if (piece.ended_)
        return 0;
    const long n = piece.read_at_(piece.file_, buffer, size, piece.offset_, error);
    if (n <= 0) {
        piece.ended_ = true;
        return n;
    }
    const std::int64_t from = piece.offset_;
    piece.offset_ += n;
    if (piece.offset_ <= piece.next_cut_)
        return n;
    // The piece ends just past the first line feed at or after the cut.
    const auto look_from = static_cast<std::size_t>(std::max(from, piece.next_cut_) - from);
    const void* line_feed =
        std::memchr(buffer + look_from, '\n', static_cast<std::size_t>(n) - look_from);
    if (line_feed == nullptr)
        return n;
    piece.ended_ = true;
    return static_cast<long>(static_cast<const char*>(line_feed) - buffer) + 1;
}
