// The record reader.
#include "reader.h"

#include "check.h"
#include "kernels.h"

#include <bit>
#include <cstring>
#include <memory>

RecordReader::RecordReader(ReadFunction read, void* source, bool ctrl_z_ends_input, char* buffer,
                           std::size_t size, std::size_t read_alignment)
    : read_(read), source_(source), ctrl_z_ends_input_(ctrl_z_ends_input),
      classify_block_(best_classify_block()) {
    CATPATH_CHECK(read_alignment >= piece_bytes && (read_alignment & (read_alignment - 1)) == 0);
    CATPATH_CHECK(size >= min_reader_buffer(read_alignment));
    const std::size_t words = reader_index_words(size);
    void* aligned = buffer;
    std::size_t room = size;
    std::align(alignof(std::uint64_t), sizeof(std::uint64_t) * words, aligned, room);
    line_feeds_ = static_cast<std::uint64_t*>(aligned);
    aligned = line_feeds_ + words;
    room -= sizeof(std::uint64_t) * words;
    std::align(read_alignment, room - read_alignment + 1, aligned, room);
    block_ = static_cast<char*>(aligned);
    capacity_ = room;
    read_at_ = read_point(read_alignment);
    // Each read asks for the most that any buffer of this size, wherever it
    // lies, has room for: what it asks depends on the size alone.
    read_bytes_ = (capacity_ - text_padding - read_at_) / read_alignment * read_alignment;
    while (reader_buffer_bytes(read_bytes_, read_alignment) > size)
        read_bytes_ -= read_alignment;
    CATPATH_CHECK(read_bytes_ >= read_alignment);
    // The end mark's word, at end <= capacity - text_padding, is in the index.
    CATPATH_CHECK(index_words(capacity_) <= words);
    start_ = end_ = nul_at_ = indexed_ = read_at_;
    mark_end();
    check();
}

void RecordReader::check() const {
    CATPATH_CHECK(start_ <= nul_at_ && nul_at_ <= end_);
    CATPATH_CHECK(end_ + text_padding <= capacity_);
    CATPATH_CHECK(indexed_ == end_);
    CATPATH_CHECK(line_feeds_[end_ / piece_bytes] >> (end_ % piece_bytes) == 1);
}

// The offset of the first NUL in [from, end_), or end_.
std::size_t RecordReader::next_nul(std::size_t from) const {
    const void* nul = std::memchr(block_ + from, '\0', end_ - from);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - block_) : end_;
}

// Classifies the bytes from `from` up to end_.  A piece that begins before
// `from` (where no text of the block's is, or text classified already) or
// ends past end_ (in the free room) is classified by itself, and what it
// finds outside [from, end_) is dropped; the whole pieces between go to the
// block classifier.
void RecordReader::classify(std::size_t from) {
    std::uint64_t rare = 0;
    auto classify_part = [&](std::size_t piece) {
        const std::size_t first = piece * piece_bytes;
        std::uint64_t text = ~std::uint64_t{0};
        if (from > first)
            text &= ~low_bits(from - first);
        if (end_ < first + piece_bytes)
            text &= low_bits(end_ - first);
        const PieceClass found = classify_64<match_64>(block_ + first);
        line_feeds_[piece] = found.line_feeds & text;
        rare |= found.rare & text;
    };
    std::size_t piece = from / piece_bytes;
    if (from % piece_bytes != 0 && piece * piece_bytes < end_)
        classify_part(piece++);
    if (piece * piece_bytes < end_) {
        const std::size_t whole = end_ / piece_bytes - piece;
        rare |= classify_block_(block_ + piece * piece_bytes, whole, line_feeds_ + piece);
        piece += whole;
        if (piece * piece_bytes < end_)
            classify_part(piece);
    }
    indexed_ = end_;
    if (rare != 0)
        look_for_rare_bytes(from);
    mark_end();
}

// Sets the end mark: the bit of end_ itself, and none after it in its word.
void RecordReader::mark_end() {
    const std::size_t word = end_ / piece_bytes;
    const std::uint64_t end_bit = std::uint64_t{1} << (end_ % piece_bytes);
    line_feeds_[word] = (line_feeds_[word] & (end_bit - 1)) | end_bit;
}

// A Ctrl-Z among the bytes from `fresh` ends the input there; the first NUL
// is tracked for the records' texts.
void RecordReader::look_for_rare_bytes(std::size_t fresh) {
    if (ctrl_z_ends_input_) {
        if (const void* ctrl_z = std::memchr(block_ + fresh, 0x1A, end_ - fresh)) {
            end_ = indexed_ = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - block_);
            source_ended_ = ended_at_ctrl_z_ = true;
        }
    }
    if (nul_at_ >= fresh)
        nul_at_ = next_nul(fresh);
}

void RecordReader::fill() {
    const std::size_t unread = end_ - start_;
    CATPATH_CHECK(unread <= read_at_);
    const std::size_t moved_to = read_at_ - unread;
    std::memmove(block_ + moved_to, block_ + start_, unread);
    nul_at_ = nul_at_ - start_ + moved_to;
    start_ = moved_to;
    end_ = read_at_;
    int error = 0;
    const long n = read_(source_, block_ + read_at_, read_bytes_, &error);
    if (n <= 0) {
        source_ended_ = true;
        if (n < 0)
            read_error_ = error;
    } else {
        end_ += static_cast<std::size_t>(n);
        if (nul_at_ == read_at_)
            nul_at_ = end_; // until a NUL is found among the fresh bytes
    }
    classify(moved_to); // the moved bytes' bits are where they were
    check();
}

bool RecordReader::next_region(RecordRegion& region) {
    if ((wants_input_ || start_ == end_) && !source_ended_)
        fill();
    if (start_ == end_ && source_ended_)
        return false;
    wants_input_ = true; // until a record is taken from it
    region = RecordRegion(block_, line_feeds_, start_, end_, nul_at_, source_ended_);
    return true;
}

void RecordReader::consume(std::size_t count) {
    CATPATH_CHECK(count <= end_ - start_);
    start_ += count;
    if (count > 0)
        wants_input_ = false;
    if (nul_at_ < start_)
        nul_at_ = next_nul(start_);
    check();
}

bool RecordReader::skip_line() {
    for (;;) {
        if (start_ == end_) {
            if (source_ended_)
                return false;
            fill();
            continue;
        }
        // The first line-feed bit at or after start_; the end mark stops the walk.
        std::size_t word = start_ / piece_bytes;
        std::uint64_t bits = line_feeds_[word] & (~std::uint64_t{0} << (start_ % piece_bytes));
        while (bits == 0)
            bits = line_feeds_[++word];
        const std::size_t line_feed =
            word * piece_bytes + static_cast<std::size_t>(std::countr_zero(bits));
        const bool found = line_feed < end_;
        consume((found ? line_feed + 1 : end_) - start_);
        if (found)
            return true;
    }
}
