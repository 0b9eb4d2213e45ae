// Finding the commas of a record.  Fields are short, so instead of a search
// call per field the record is matched 64 bytes at a time into a bit mask,
// and each comma is then one bit scan: no call and no unpredictable branch
// per field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// How far past the end of a line the scan may read; the caller keeps that
// many initialised bytes readable there.
constexpr std::size_t search_overread = 64;

// Bit i is set when p[i] == c, for i in 0..63.
inline std::uint64_t match_64(const char* p, char c) {
#ifdef __SSE2__
    const __m128i want = _mm_set1_epi8(c);
    auto part = [&](int at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return static_cast<std::uint64_t>(
                   static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want))))
               << at;
    };
    return part(0) | part(16) | part(32) | part(48);
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= static_cast<std::uint64_t>(p[i] == c) << i;
    return mask;
#endif
}

// Yields the offsets of the commas of `line`, first to last.
class CommaScan {
  public:
    explicit CommaScan(std::string_view line) : line_(line) {
        load();
    }

    // The next comma's offset, or npos when no comma is left.
    std::size_t next() {
        while (mask_ == 0) {
            block_ += 64;
            if (block_ >= line_.size())
                return std::string_view::npos;
            load();
        }
        const std::size_t at = block_ + static_cast<std::size_t>(__builtin_ctzll(mask_));
        mask_ &= mask_ - 1;
        return at;
    }

  private:
    void load() {
        mask_ = match_64(line_.data() + block_, ',');
        const std::size_t left = line_.size() - block_;
        if (left < 64)
            mask_ &= (std::uint64_t{1} << left) - 1;
    }

    std::string_view line_;
    std::size_t block_ = 0;
    std::uint64_t mask_ = 0;
};
