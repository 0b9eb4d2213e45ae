// Byte scanning in whole 64-byte pieces.
//
// A kernel matches one piece against one byte value and returns a bit mask
// (bit i set when p[i] is that byte).  Searches built on it find a line feed
// or walk the commas of a record with one bit scan each: no call and no
// unpredictable branch per field.  They read whole pieces, so they take a
// PaddedText: the bytes a piece runs past the text are readable, and are
// masked off here.
//
// Kernels: SSE2 where the target has it (every x86-64), NEON on arm64, and a
// portable one, which is always compiled and serves everywhere else; the
// tests check each kernel a target has against a plain loop.
#pragma once

#include "padded_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

using MatchKernel = std::uint64_t (*)(const char* piece, char byte);

// Bit i is set when piece[i] == byte, for i in 0..63.
inline std::uint64_t match_64_portable(const char* piece, char byte) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < piece_bytes; ++i)
        mask |= std::uint64_t{piece[i] == byte} << i;
    return mask;
}

#if defined(__SSE2__)
inline std::uint64_t match_64_sse2(const char* piece, char byte) {
    const __m128i want = _mm_set1_epi8(byte);
    auto quarter = [&](unsigned at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + at));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want)));
        return std::uint64_t{bits} << at;
    };
    return quarter(0) | quarter(16) | quarter(32) | quarter(48);
}
constexpr MatchKernel match_64 = match_64_sse2;
#elif defined(__ARM_NEON) && defined(__aarch64__)
// NEON has no byte mask instruction: each byte that matches keeps one bit of
// its own place within its group of eight, and three pairwise additions fold
// the 64 bytes into the 64 bits of one lane.
inline std::uint64_t match_64_neon(const char* piece, char byte) {
    const uint8x16_t want = vdupq_n_u8(static_cast<std::uint8_t>(byte));
    static constexpr std::uint8_t place_bits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                    1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t places = vld1q_u8(place_bits);
    auto quarter = [&](unsigned at) {
        const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(piece + at));
        return vandq_u8(vceqq_u8(bytes, want), places);
    };
    const uint8x16_t halves = vpaddq_u8(quarter(0), quarter(16));   // 4 bits a byte
    const uint8x16_t seconds = vpaddq_u8(quarter(32), quarter(48)); // likewise
    const uint8x16_t quads = vpaddq_u8(halves, seconds);            // 8 bits a byte
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quads, quads)), 0);
}
constexpr MatchKernel match_64 = match_64_neon;
#else
constexpr MatchKernel match_64 = match_64_portable;
#endif

// The low `count` bits of a mask, for count < 64.
inline std::uint64_t low_bits(std::size_t count) {
    return (std::uint64_t{1} << count) - 1;
}

// The offset of the first line feed in `text`, or text.size() when it has
// none.  Most lines are short: their line feed is found in the first two
// pieces without a call.
template <MatchKernel match = match_64> std::size_t find_line_feed(PaddedText text) {
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < 2 * piece_bytes; at += piece_bytes) {
        if (at >= size)
            return size;
        std::uint64_t mask = match(text.data() + at, '\n');
        if (size - at < piece_bytes)
            mask &= low_bits(size - at);
        if (mask != 0)
            return at + static_cast<std::size_t>(std::countr_zero(mask));
    }
    const std::size_t rest = 2 * piece_bytes;
    if (size <= rest)
        return size;
    const void* lf = std::memchr(text.data() + rest, '\n', size - rest);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : size;
}

// Yields the offsets of the commas of a text, first to last.
template <MatchKernel match = match_64> class BasicCommaScan {
  public:
    explicit BasicCommaScan(PaddedText text) : text_(text) {
        load();
    }

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // The next comma's offset, or `none` when no comma is left.
    std::size_t next() {
        while (mask_ == 0) {
            piece_ += piece_bytes;
            if (piece_ >= text_.size())
                return none;
            load();
        }
        const std::size_t at = piece_ + static_cast<std::size_t>(std::countr_zero(mask_));
        mask_ &= mask_ - 1;
        return at;
    }

  private:
    void load() {
        mask_ = match(text_.data() + piece_, ',');
        const std::size_t left = text_.size() - piece_;
        if (left < piece_bytes)
            mask_ &= low_bits(left);
    }

    PaddedText text_;
    std::size_t piece_ = 0;
    std::uint64_t mask_ = 0;
};

using CommaScan = BasicCommaScan<>;
