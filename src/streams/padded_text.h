// Text that may be read past its end.
//
// The byte scanners and the fast output path work on whole 64-byte pieces:
// a piece that starts anywhere inside a text may run up to 63 bytes past its
// end.  A PaddedText carries the promise that those bytes are readable and
// initialised.  Only the owners of padded storage can make one: the record
// reader (its block keeps `text_padding` bytes behind the last byte read) and
// PaddedString (for tests and tools).  A part of a padded text is padded too,
// so the values cut from a record keep the promise without a copy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The width of one piece: what the scanners read and the writer copies at once.
constexpr std::size_t piece_bytes = 64;

// Readable bytes behind every padded text.
constexpr std::size_t text_padding = 64;

// A piece that starts at a text's last byte ends inside the padding.
static_assert(text_padding >= piece_bytes - 1, "a piece may not run past the padding");

class PaddedText {
  public:
    // The empty text; its padding is a block of zeros of its own.
    PaddedText() : data_(zeros), size_(0) {}

    const char* data() const {
        return data_;
    }
    std::size_t size() const {
        return size_;
    }
    bool empty() const {
        return size_ == 0;
    }
    char operator[](std::size_t at) const {
        return data_[at];
    }
    std::string_view view() const {
        return {data_, size_};
    }

    // The `count` bytes from `at`; both must lie within the text.
    PaddedText part(std::size_t at, std::size_t count) const {
        return PaddedText(data_ + at, count);
    }
    PaddedText first(std::size_t count) const {
        return part(0, count);
    }

  private:
    PaddedText(const char* data, std::size_t size) : data_(data), size_(size) {}

    static constexpr char zeros[text_padding] = {};

    const char* data_;
    std::size_t size_;

    friend class RecordReader;
    friend class PaddedString;
};

// A string stored with padding behind it: zeros, or `fill` to check that
// the bytes behind a text never count as part of it.
class PaddedString {
  public:
    explicit PaddedString(std::string_view text, char fill = '\0') : bytes_(text) {
        bytes_.append(text_padding, fill);
    }

    PaddedText text() const {
        return PaddedText(bytes_.data(), bytes_.size() - text_padding);
    }

  private:
    std::string bytes_;
};
