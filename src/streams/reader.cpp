// The record reader.
#include "reader.h"

#include "check.h"
#include "kernels.h"

#include <cstring>
#include <memory>

ReaderLayout::ReaderLayout(char* buffer, std::size_t size, std::size_t alignment)
    : read_at(read_point(alignment)), read_bytes(read_bytes_of(size, alignment)) {
    CATPATH_CHECK(alignment >= stripe_bytes && (alignment & (alignment - 1)) == 0);
    CATPATH_CHECK(read_bytes >= alignment);
    const std::size_t words = index_words(size);
    void* place = buffer;
    std::size_t room = size;
    std::align(alignof(std::uint64_t), sizeof(std::uint64_t) * words, place, room);
    index = static_cast<std::uint64_t*>(place);
    place = index + words;
    room -= sizeof(std::uint64_t) * words;
    std::align(alignment, room - alignment + 1, place, room);
    window = static_cast<char*>(place);
    capacity = room;
    CATPATH_CHECK(read_at + read_bytes + text_padding <= capacity);
    // The end mark's word, at end <= capacity - text_padding, is in the index.
    CATPATH_CHECK(index_words(capacity) <= words);
}

RecordReader::RecordReader(ReadFunction read, void* source, bool ctrl_z_ends_input, char* buffer,
                           std::size_t size, std::size_t read_alignment)
    : read_(read), source_(source), ctrl_z_ends_input_(ctrl_z_ends_input),
      classify_stripes_(best_classify_stripes()) {
    const ReaderLayout layout(buffer, size, read_alignment);
    line_feeds_ = layout.index;
    window_ = layout.window;
    capacity_ = layout.capacity;
    read_at_ = layout.read_at;
    read_bytes_ = layout.read_bytes;
    start_ = end_ = nul_at_ = indexed_ = read_at_;
    mark_end();
    check();
}

void RecordReader::check() const {
    CATPATH_CHECK(start_ <= nul_at_ && nul_at_ <= end_);
    CATPATH_CHECK(end_ + text_padding <= capacity_);
    CATPATH_CHECK(indexed_ == end_);
    CATPATH_CHECK(line_feeds_[end_ / stripe_bytes] >> (end_ % stripe_bytes) == 1);
}

// The offset of the first NUL in [from, end_), or end_.
std::size_t RecordReader::next_nul(std::size_t from) const {
    return static_cast<std::size_t>(first_nul(window_ + from, window_ + end_) - window_);
}

// Classifies the bytes from `from` up to end_.  A stripe that begins before
// `from` (where no text of the window's is, or text classified already) or
// ends past end_ (in the free room) is classified by itself, and what it
// finds outside [from, end_) is dropped; the whole stripes between go to the
// stripe classifier.
void RecordReader::classify(std::size_t from) {
    std::uint64_t rare = 0;
    auto classify_part = [&](std::size_t stripe) {
        const std::size_t first = stripe * stripe_bytes;
        std::uint64_t text = ~std::uint64_t{0};
        if (from > first)
            text &= ~low_bits(from - first);
        if (end_ < first + stripe_bytes)
            text &= low_bits(end_ - first);
        const StripeClass found = classify_stripe<match_64>(window_ + first);
        line_feeds_[stripe] = found.line_feeds & text;
        rare |= found.rare & text;
    };
    std::size_t stripe = from / stripe_bytes;
    if (from % stripe_bytes != 0 && stripe * stripe_bytes < end_)
        classify_part(stripe++);
    if (stripe * stripe_bytes < end_) {
        const std::size_t whole = end_ / stripe_bytes - stripe;
        rare |= classify_stripes_(window_ + stripe * stripe_bytes, whole, line_feeds_ + stripe);
        stripe += whole;
        if (stripe * stripe_bytes < end_)
            classify_part(stripe);
    }
    indexed_ = end_;
    if (rare != 0)
        look_for_rare_bytes(from);
    mark_end();
}

// Sets the end mark: the bit of end_ itself, and none after it in its word.
void RecordReader::mark_end() {
    const std::size_t word = end_ / stripe_bytes;
    const std::uint64_t end_bit = std::uint64_t{1} << (end_ % stripe_bytes);
    line_feeds_[word] = (line_feeds_[word] & (end_bit - 1)) | end_bit;
}

// A Ctrl-Z among the bytes from `fresh` ends the input there; the first NUL
// is tracked for the records' texts.
void RecordReader::look_for_rare_bytes(std::size_t fresh) {
    if (ctrl_z_ends_input_) {
        if (const void* at = std::memchr(window_ + fresh, ctrl_z, end_ - fresh)) {
            end_ = indexed_ = static_cast<std::size_t>(static_cast<const char*>(at) - window_);
            source_ended_ = ended_at_ctrl_z_ = true;
        }
    }
    if (nul_at_ >= fresh)
        nul_at_ = next_nul(fresh);
}

void RecordReader::read_more() {
    const std::size_t unread = end_ - start_;
    CATPATH_CHECK(unread <= read_at_);
    const std::size_t moved_to = read_at_ - unread;
    std::memmove(window_ + moved_to, window_ + start_, unread);
    nul_at_ = nul_at_ - start_ + moved_to;
    start_ = moved_to;
    end_ = read_at_;
    int error = 0;
    const long n = read_(source_, window_ + read_at_, read_bytes_, &error);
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
        read_more();
    if (start_ == end_ && source_ended_)
        return false;
    wants_input_ = true; // until a record is taken from it
    region = RecordRegion(window_, line_feeds_, start_, end_, nul_at_, source_ended_);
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
