// Byte scanning in whole 64-byte pieces.
//
// A kernel matches one piece against one byte value and returns a bit mask
// (bit i set when p[i] is that byte).  Classifying a piece gives, in one
// pass, the masks of the bytes the format cares about: line feeds, commas,
// and the rare NUL and Ctrl-Z.  The reader keeps those masks as bit arrays,
// a bit a byte of its block; the searches over them find a line feed or walk
// the commas of a record with one bit scan each: no call and no unpredictable
// branch per field.  Pieces are read whole, so what they run past a text must
// be readable (a PaddedText, or the reader's padded block); the bits of those
// bytes are masked off by the searches.
//
// Kernels: SSE2 where the target has it (every x86-64), NEON on arm64, and a
// portable one, which is always compiled and serves everywhere else; on x86
// the block classifier uses AVX2 when the processor has it, checked at run
// time.  The tests check each kernel a target has against a plain loop.
#pragma once

#include "padded_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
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

// What one piece holds of the bytes the format cares about: where its line
// feeds and its commas are, and where a NUL or a Ctrl-Z (rare: the reader
// then looks for those byte by byte).
struct PieceClass {
    std::uint64_t line_feeds;
    std::uint64_t commas;
    std::uint64_t rare;
};

// Classifies one piece with a kernel: four matches.
template <MatchKernel match = match_64> PieceClass classify_64(const char* piece) {
    return {match(piece, '\n'), match(piece, ','), match(piece, '\0') | match(piece, '\x1A')};
}

#if defined(__SSE2__)
// The same in one pass over the piece: each 16 bytes are loaded once and
// compared with the four bytes.
template <> inline PieceClass classify_64<match_64_sse2>(const char* piece) {
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i nul = _mm_setzero_si128();
    const __m128i ctrl_z = _mm_set1_epi8(0x1A);
    std::uint64_t line_feeds = 0;
    std::uint64_t commas = 0;
    std::uint64_t rare = 0;
    for (unsigned at = 0; at < piece_bytes; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + at));
        auto mask_of = [](__m128i matches) {
            return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(matches))};
        };
        line_feeds |= mask_of(_mm_cmpeq_epi8(bytes, line_feed)) << at;
        commas |= mask_of(_mm_cmpeq_epi8(bytes, comma)) << at;
        rare |= mask_of(_mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, ctrl_z)))
                << at;
    }
    return {line_feeds, commas, rare};
}
#endif

// Classifies the `pieces` whole pieces from `block` into the bit arrays, a
// word a piece; returns the rare bits of all of them together.
using ClassifyBlock = std::uint64_t (*)(const char* block, std::size_t pieces,
                                        std::uint64_t* line_feeds, std::uint64_t* commas);

template <MatchKernel match = match_64>
std::uint64_t classify_block(const char* block, std::size_t pieces, std::uint64_t* line_feeds,
                             std::uint64_t* commas) {
    std::uint64_t rare = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const PieceClass found = classify_64<match>(block + piece * piece_bytes);
        line_feeds[piece] = found.line_feeds;
        commas[piece] = found.commas;
        rare |= found.rare;
    }
    return rare;
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// AVX2, for processors that have it (checked at run time): each 32 bytes
// loaded once and compared with the four bytes.
__attribute__((target("avx2"))) inline std::uint64_t classify_block_avx2(const char* block,
                                                                         std::size_t pieces,
                                                                         std::uint64_t* line_feeds,
                                                                         std::uint64_t* commas) {
    const __m256i line_feed = _mm256_set1_epi8('\n');
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i nul = _mm256_setzero_si256();
    const __m256i ctrl_z = _mm256_set1_epi8(0x1A);
    __m256i rare = _mm256_setzero_si256();
    auto mask_of = [](__m256i matches) __attribute__((target("avx2"))) {
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(matches))};
    };
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const char* at = block + piece * piece_bytes;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        line_feeds[piece] = mask_of(_mm256_cmpeq_epi8(low, line_feed)) |
                            mask_of(_mm256_cmpeq_epi8(high, line_feed)) << 32;
        commas[piece] =
            mask_of(_mm256_cmpeq_epi8(low, comma)) | mask_of(_mm256_cmpeq_epi8(high, comma)) << 32;
        rare = _mm256_or_si256(
            rare, _mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, ctrl_z)));
        rare = _mm256_or_si256(
            rare, _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, ctrl_z)));
    }
    return mask_of(rare); // which bytes does not matter here, only whether any
}

inline bool cpu_has_avx2() {
    return __builtin_cpu_supports("avx2") != 0;
}

// The fastest classifier this processor runs.
inline ClassifyBlock best_classify_block() {
    return cpu_has_avx2() ? classify_block_avx2 : classify_block<match_64>;
}
#else
inline ClassifyBlock best_classify_block() {
    return classify_block<match_64>;
}
#endif

// The number of 64-bit words that index `bytes` bytes, a bit a byte.
constexpr std::size_t index_words(std::size_t bytes) {
    return (bytes + piece_bytes - 1) / piece_bytes;
}

// The first set bit of the bit array `words` in [from, to), or `to`.  Reads
// the word after the one holding `from`, which must exist.  Most searches end
// in the word they start in or the next: both are looked at without a branch
// on which, since which one it is follows no pattern the processor can learn.
inline std::size_t first_bit(const std::uint64_t* words, std::size_t from, std::size_t to) {
    std::size_t word = from / piece_bytes;
    const std::uint64_t here = words[word] & (~std::uint64_t{0} << (from % piece_bytes));
    const std::uint64_t next = words[word + 1];
    std::size_t at = to;
    if ((here | next) != 0) {
        at = word * piece_bytes +
             (here != 0 ? static_cast<std::size_t>(std::countr_zero(here))
                        : piece_bytes + static_cast<std::size_t>(std::countr_zero(next)));
    } else {
        for (word += 2; word * piece_bytes < to; ++word) {
            if (words[word] != 0) {
                at = word * piece_bytes + static_cast<std::size_t>(std::countr_zero(words[word]));
                break;
            }
        }
    }
    return at < to ? at : to;
}

// Where a text's commas are: bit `first + i` of `words` is set when the
// text's byte i is a comma.
struct CommaBits {
    const std::uint64_t* words;
    std::size_t first;
};

// Yields the offsets of the commas among a text's first `size` bytes, first
// to last, from its comma bits.
class CommaScan {
  public:
    CommaScan(CommaBits bits, std::size_t size)
        : words_(bits.words), first_(bits.first), end_(bits.first + size),
          word_(bits.first / piece_bytes),
          mask_(words_[word_] & (~std::uint64_t{0} << (bits.first % piece_bytes))) {}

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // The next comma's offset, or `none` when no comma is left.
    std::size_t next() {
        while (mask_ == 0) {
            ++word_;
            if (word_ * piece_bytes >= end_)
                return none;
            mask_ = words_[word_];
        }
        const std::size_t at =
            word_ * piece_bytes + static_cast<std::size_t>(std::countr_zero(mask_));
        if (at >= end_)
            return none;
        mask_ &= mask_ - 1;
        return at - first_;
    }

  private:
    const std::uint64_t* words_;
    std::size_t first_;
    std::size_t end_;
    std::size_t word_;
    std::uint64_t mask_;
};
