// Text that may be read past its end.
//
// The byte kernels and the fast output path work on whole runs of bytes: a
// run that starts anywhere inside a text may reach up to a stripe (64
// bytes) past its end.  A PaddedText carries the promise that those bytes
// are readable and initialised.  It is made only over storage that holds
// them (PaddedText::within): the record cursor's, over the reader's window,
// which keeps `text_padding` bytes behind the last byte read, and
// PaddedLiteral's.  A part of a padded text is padded too, so the values
// cut from a record keep the promise without a copy.
#pragma once

#include "check.h"

#include <cstddef>
#include <cstring>
#include <string_view>

// The width of one stripe: the bytes the reader classifies at once, one
// word of its index.
constexpr std::size_t stripe_bytes = 64;

// Readable bytes behind every padded text.
constexpr std::size_t text_padding = 64;

// A stripe that starts at a text's last byte ends inside the padding.
static_assert(text_padding >= stripe_bytes - 1, "a stripe may not run past the padding");

class PaddedText {
  public:
    // The empty text; its padding is zeros of its own.
    PaddedText() : data_(zeros), size_(0) {}

    // The first `size` bytes of `storage`, which holds `text_padding`
    // readable bytes more.
    static PaddedText within(std::string_view storage, std::size_t size) {
        CATPATH_CHECK(size + text_padding <= storage.size());
        return PaddedText(storage.data(), size);
    }

    const char* data() const {
        return data_;
    }
    std::size_t size() const {
        return size_;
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

  private:
    PaddedText(const char* data, std::size_t size) : data_(data), size_(size) {}

    static constexpr char zeros[text_padding] = {};

    const char* data_;
    std::size_t size_;
};

// A constant text stored with its padding (zeros): a fixed text the tool
// writes through the fast output path.
template <std::size_t Size> class PaddedLiteral {
  public:
    constexpr explicit PaddedLiteral(const char (&text)[Size + 1]) {
        for (std::size_t i = 0; i < Size; ++i)
            bytes_[i] = text[i];
    }

    PaddedText text() const {
        return PaddedText::within({bytes_, sizeof bytes_}, Size);
    }

  private:
    char bytes_[Size + text_padding] = {};
};

template <std::size_t Bytes> PaddedLiteral(const char (&)[Bytes]) -> PaddedLiteral<Bytes - 1>;

// Copies half a stripe, as the fast output path does (Writer::write_padded);
// code compiled for wider kernels has its own (WideSearch, kernels.h).
struct PlainCopy {
    static void copy_32(char* to, const char* from) {
        std::memcpy(to, from, 32);
    }
};
