// Byte-matching kernels and the choice among them.
//
// A kernel compares a fixed run of bytes (a stripe of 64, half or a quarter
// of one) with one byte value and returns a bit mask: bit i is set when p[i]
// is that byte.  Kernels: SSE2 where the target has it (every x86-64), NEON
// on arm64, and a portable one, which is always compiled and serves
// everywhere else.  On x86 processors that have AVX2, and 32-bit ARM
// processors that have NEON, checked at run time, the stripe classifier
// (which sorts whole stripes into line-feed bits and whether any rare byte,
// NUL or Ctrl-Z, is among them) and the record loop's searches and copies
// (WideSearch) use it.  Every kernel reads whole runs:
// what it reads past a text must be readable, which a PaddedText promises.
// Each kernel and classifier is listed once (match_kernels,
// stripe_classifiers): the choice reads the lists, and the tests check each
// entry a processor runs against a plain loop.
#pragma once

#include "padded_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__arm__) && defined(__ARM_FP) && defined(__linux__) && defined(__GNUC__) &&          \
    !defined(__clang__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// 32-bit ARM built with a floating-point unit in view (the code itself need
// not use it): NEON compiled function by function, run where the kernel
// says the processor has it.
#define CATPATH_NEON32 1
#include <arm_neon.h>
#include <sys/auxv.h>
#endif

// The byte that ends the input where it stands (unless the input is a
// terminal: see RecordReader).
constexpr char ctrl_z = '\x1A';

// A quarter of a stripe: the run a field search compares at once.
constexpr std::size_t quarter_stripe_bytes = stripe_bytes / 4;

using MatchKernel = std::uint64_t (*)(const char* stripe, char byte);

// Bit i is set when eight[i] == byte, for i in 0..7: eight bytes at a time
// in a 64-bit word, for processors without a vector unit.  A byte equal to
// `byte` is zero in x; ((x & 0x7F) + 0x7F) | x has its high bit set in
// every other, with no carry between bytes; the high bits then gather into
// the low byte by a multiplication whose partial products never meet.
inline std::uint32_t match_8_portable(const char* eight, char byte) {
    constexpr std::uint64_t ones = 0x0101010101010101, low7 = 0x7F7F7F7F7F7F7F7F;
    std::uint64_t word;
    std::memcpy(&word, eight, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word); // eight[0] in the lowest byte
    const std::uint64_t x = word ^ (ones * static_cast<std::uint8_t>(byte));
    const std::uint64_t equal = ~(((x & low7) + low7) | x | low7) >> 7; // 1 in each equal byte
    return static_cast<std::uint32_t>((equal * 0x0102040810204080) >> 56);
}

// Bit i is set when stripe[i] == byte, for i in 0..63.
inline std::uint64_t match_64_portable(const char* stripe, char byte) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < stripe_bytes / 8; ++i)
        mask |= std::uint64_t{match_8_portable(stripe + 8 * i, byte)} << (8 * i);
    return mask;
}

// Bit i is set when quarter[i] == byte, for i in 0..15.
inline std::uint32_t match_16_portable(const char* quarter, char byte) {
    return match_8_portable(quarter, byte) | match_8_portable(quarter + 8, byte) << 8;
}

#if defined(__SSE2__)
inline std::uint32_t match_16_sse2(const char* quarter, char byte) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quarter));
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
}
inline std::uint64_t match_64_sse2(const char* stripe, char byte) {
    return std::uint64_t{match_16_sse2(stripe, byte)} |
           std::uint64_t{match_16_sse2(stripe + 16, byte)} << 16 |
           std::uint64_t{match_16_sse2(stripe + 32, byte)} << 32 |
           std::uint64_t{match_16_sse2(stripe + 48, byte)} << 48;
}
#endif

#if (defined(__ARM_NEON) && defined(__aarch64__)) || defined(CATPATH_NEON32)
// NEON has no byte mask instruction: each byte that matches keeps one bit of
// its own place within its group of eight, and pairwise additions fold each
// group into one byte of the mask.  On arm64 every processor has NEON; on
// 32-bit ARM only some do (asked of the kernel's hardware capabilities at
// run time), and these are compiled for NEON one function at a time.
#if defined(CATPATH_NEON32)
#define CATPATH_NEON_CODE __attribute__((target("fpu=neon")))
#else
#define CATPATH_NEON_CODE
#endif

CATPATH_NEON_CODE inline uint8x16_t place_bits_neon(const char* at, uint8x16_t want) {
    static constexpr std::uint8_t place_bits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                    1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(at));
    return vandq_u8(vceqq_u8(bytes, want), vld1q_u8(place_bits));
}
// The sums of neighbouring bytes: a's pairs, then b's (32-bit NEON adds
// pairs within a half only).
CATPATH_NEON_CODE inline uint8x16_t add_pairs_neon(uint8x16_t a, uint8x16_t b) {
#if defined(__aarch64__)
    return vpaddq_u8(a, b);
#else
    return vcombine_u8(vpadd_u8(vget_low_u8(a), vget_high_u8(a)),
                       vpadd_u8(vget_low_u8(b), vget_high_u8(b)));
#endif
}
CATPATH_NEON_CODE inline std::uint64_t match_64_neon(const char* stripe, char byte) {
    const uint8x16_t want = vdupq_n_u8(static_cast<std::uint8_t>(byte));
    const uint8x16_t low =
        add_pairs_neon(place_bits_neon(stripe, want), place_bits_neon(stripe + 16, want));
    const uint8x16_t high =
        add_pairs_neon(place_bits_neon(stripe + 32, want), place_bits_neon(stripe + 48, want));
    const uint8x16_t quads = add_pairs_neon(low, high);
    return vgetq_lane_u64(vreinterpretq_u64_u8(add_pairs_neon(quads, quads)), 0);
}
CATPATH_NEON_CODE inline std::uint32_t match_16_neon(const char* quarter, char byte) {
    const uint8x16_t bits = place_bits_neon(quarter, vdupq_n_u8(static_cast<std::uint8_t>(byte)));
    const uint8x16_t pairs = add_pairs_neon(bits, bits);
    const uint8x16_t quads = add_pairs_neon(pairs, pairs);
    return vgetq_lane_u16(vreinterpretq_u16_u8(add_pairs_neon(quads, quads)), 0);
}
#endif

// Whether this build may use the kernels a processor is asked for at run
// time (AVX2).  A build with CATPATH_NARROW_KERNELS keeps to what the
// target promises on every processor, so that the narrow loop and the
// target's classifier can be run and measured on a processor that has
// more; the tests still check every kernel the processor runs.
#if defined(CATPATH_NARROW_KERNELS)
constexpr bool choose_run_time_kernels = false;
#else
constexpr bool choose_run_time_kernels = true;
#endif

#if defined(CATPATH_NEON32)
// Whether this processor has NEON, as the kernel's hardware capabilities
// say; asked once.
inline bool cpu_has_neon() {
    constexpr unsigned long hwcap_neon = 1ul << 12; // HWCAP_NEON, as Linux numbers it
    static const bool answer = (getauxval(AT_HWCAP) & hwcap_neon) != 0;
    return choose_run_time_kernels && answer;
}
#endif

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// What this processor runs of the instructions the wider kernels use, asked
// of the processor itself (cpuid) rather than of a compiler's run-time
// library, which not every toolchain links.  AVX2 counts only where the
// operating system saves the vector registers' upper halves (xgetbv).
struct CpuFeatures {
    bool avx2 = false;
    bool bmi1 = false;
    bool bmi2 = false;
};

inline CpuFeatures ask_cpu_features() {
    constexpr unsigned osxsave = 1u << 27, avx = 1u << 28;             // leaf 1, ecx
    constexpr unsigned bmi1 = 1u << 3, avx2 = 1u << 5, bmi2 = 1u << 8; // leaf 7, ebx
    constexpr unsigned sse_and_avx_state = 0x6;                        // XCR0
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7 || __get_cpuid(1, &a, &b, &c, &d) == 0)
        return {};
    bool avx_state = false;
    if ((c & osxsave) != 0 && (c & avx) != 0) {
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        avx_state = (low & sse_and_avx_state) == sse_and_avx_state;
    }
    __cpuid_count(7, 0, a, b, c, d);
    return {avx_state && (b & avx2) != 0, (b & bmi1) != 0, (b & bmi2) != 0};
}

// The processor's answer, asked once: cpuid is slow, and in a virtual
// machine it stops the guest, while the record loop chooses its kernels
// for every region.
inline const CpuFeatures& cpu_features() {
    static const CpuFeatures answer = ask_cpu_features();
    return answer;
}

inline bool cpu_has_avx2() {
    return choose_run_time_kernels && cpu_features().avx2;
}

// Bit i is set when half[i] == byte, for i in 0..31: half a stripe, for a
// search compiled for AVX2 (see WideSearch).
__attribute__((target("avx2"))) inline std::uint32_t match_32_avx2(const char* half, char byte) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(half));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte))));
}
#endif

// A kernel as the choice and the tests see it: the mask of the `width`
// bytes at `run` that equal `byte`, and whether this processor runs it
// (null: every processor the target is compiled for).
struct MatchKernelEntry {
    const char* name;
    unsigned width;
    std::uint64_t (*match)(const char* run, char byte);
    bool (*runs_here)();
};

template <auto kernel> std::uint64_t as_mask(const char* run, char byte) {
    return kernel(run, byte);
}

// Every kernel this build compiled, the target's plainest first.
inline constexpr MatchKernelEntry match_kernels[] = {
    {"portable 64", 64, match_64_portable, nullptr},
    {"portable 16", 16, as_mask<match_16_portable>, nullptr},
#if defined(__SSE2__)
    {"sse2 64", 64, match_64_sse2, nullptr},
    {"sse2 16", 16, as_mask<match_16_sse2>, nullptr},
#elif defined(__ARM_NEON) && defined(__aarch64__)
    {"neon 64", 64, match_64_neon, nullptr},
    {"neon 16", 16, as_mask<match_16_neon>, nullptr},
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    {"avx2 32", 32, as_mask<match_32_avx2>, cpu_has_avx2},
#elif defined(CATPATH_NEON32)
    {"neon 64 (32-bit ARM)", 64, match_64_neon, cpu_has_neon},
    {"neon 16 (32-bit ARM)", 16, as_mask<match_16_neon>, cpu_has_neon},
#endif
};

// The last kernel of `width` bytes the list gives that every processor of
// the target runs: the one the loops are compiled with.
consteval std::uint64_t (*target_kernel(unsigned width))(const char*, char) {
    std::uint64_t (*chosen)(const char*, char) = nullptr;
    for (const MatchKernelEntry& kernel : match_kernels) {
        if (kernel.width == width && kernel.runs_here == nullptr)
            chosen = kernel.match;
    }
    return chosen;
}

constexpr MatchKernel match_64 = target_kernel(stripe_bytes);
constexpr auto match_16 = target_kernel(quarter_stripe_bytes);

// The low `count` bits of a mask, for count < 64.
inline std::uint64_t low_bits(std::size_t count) {
    return (std::uint64_t{1} << count) - 1;
}

// What one stripe holds of the bytes the reader cares about: where its line
// feeds are, and where a NUL or a Ctrl-Z is (rare: the reader then looks for
// those byte by byte).
struct StripeClass {
    std::uint64_t line_feeds;
    std::uint64_t rare;
};

template <MatchKernel match = match_64> StripeClass classify_stripe(const char* stripe) {
    return {match(stripe, '\n'), match(stripe, '\0') | match(stripe, ctrl_z)};
}

// Classifies the `stripes` whole stripes from `bytes` into the line-feed bit
// array, a word a stripe; returns the rare bits of all of them together.
using ClassifyStripes = std::uint64_t (*)(const char* bytes, std::size_t stripes,
                                          std::uint64_t* line_feeds);

template <MatchKernel match = match_64>
std::uint64_t classify_stripes(const char* bytes, std::size_t stripes, std::uint64_t* line_feeds) {
    std::uint64_t rare = 0;
    for (std::size_t stripe = 0; stripe < stripes; ++stripe) {
        const StripeClass found = classify_stripe<match>(bytes + stripe * stripe_bytes);
        line_feeds[stripe] = found.line_feeds;
        rare |= found.rare;
    }
    return rare;
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// AVX2, for processors that have it (checked at run time): each 32 bytes
// loaded once, compared with the line feed, and folded into a running
// minimum that is zero once a NUL was seen, or a Ctrl-Z (as the minimum of
// the bytes with the Ctrl-Z bits flipped out).
__attribute__((target("avx2"))) inline std::uint64_t
classify_stripes_avx2(const char* bytes, std::size_t stripes, std::uint64_t* line_feeds) {
    const __m256i line_feed = _mm256_set1_epi8('\n');
    const __m256i end_byte = _mm256_set1_epi8(ctrl_z);
    __m256i least = _mm256_set1_epi8(-1);
    auto mask_of = [](__m256i matches) __attribute__((target("avx2"))) {
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(matches))};
    };
    // One stripe: its line-feed word, and its least byte folded in.
    auto classify = [&](std::size_t stripe) __attribute__((target("avx2"))) {
        const char* at = bytes + stripe * stripe_bytes;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        line_feeds[stripe] = mask_of(_mm256_cmpeq_epi8(low, line_feed)) |
                             mask_of(_mm256_cmpeq_epi8(high, line_feed)) << 32;
        const __m256i rare =
            _mm256_min_epu8(_mm256_min_epu8(low, _mm256_xor_si256(low, end_byte)),
                            _mm256_min_epu8(high, _mm256_xor_si256(high, end_byte)));
        least = _mm256_min_epu8(least, rare);
    };
    // Two stripes a step: the loop's own count and test once for both.
    std::size_t stripe = 0;
    for (; stripe + 2 <= stripes; stripe += 2) {
        classify(stripe);
        classify(stripe + 1);
    }
    if (stripe < stripes)
        classify(stripe);
    // Which bytes does not matter here, only whether any.
    return mask_of(_mm256_cmpeq_epi8(least, _mm256_setzero_si256()));
}

#elif defined(CATPATH_NEON32)
// 32-bit NEON, for processors that have it: the plain classifier over its
// kernel, compiled for NEON whole.
CATPATH_NEON_CODE [[gnu::flatten]] inline std::uint64_t
classify_stripes_neon32(const char* bytes, std::size_t stripes, std::uint64_t* line_feeds) {
    return classify_stripes<match_64_neon>(bytes, stripes, line_feeds);
}
#endif

// A classifier as the choice and the tests see it, and whether this
// processor runs it (null: every processor the target is compiled for).
struct ClassifierEntry {
    const char* name;
    ClassifyStripes classify;
    bool (*runs_here)();
};

// Every classifier this build compiled, the plainest first.
inline constexpr ClassifierEntry stripe_classifiers[] = {
    {"portable", classify_stripes<match_64_portable>, nullptr},
#if defined(__SSE2__)
    {"sse2", classify_stripes<match_64_sse2>, nullptr},
#elif defined(__ARM_NEON) && defined(__aarch64__)
    {"neon", classify_stripes<match_64_neon>, nullptr},
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    {"avx2", classify_stripes_avx2, cpu_has_avx2},
#elif defined(CATPATH_NEON32)
    {"neon32", classify_stripes_neon32, cpu_has_neon},
#endif
};

// The last classifier of the list that this processor runs.
inline ClassifyStripes best_classify_stripes() {
    ClassifyStripes best = nullptr;
    for (const ClassifierEntry& classifier : stripe_classifiers) {
        if (classifier.runs_here == nullptr || classifier.runs_here())
            best = classifier.classify;
    }
    return best;
}

// How a search steps through a text (a kernel and the bytes it covers), and
// how the output copies half a stripe (see Writer::write_padded).
// NarrowSearch runs everywhere.  WideSearch steps twice as far and copies in
// one move where the processor has AVX2, and steps with NEON's kernel where
// a 32-bit ARM processor has NEON; code that uses it must be compiled for
// those too (CATPATH_WIDE_CODE) and run only where cpu_has_wide_kernels()
// says so.  Elsewhere it is NarrowSearch.
struct NarrowSearch : PlainCopy {
    static constexpr std::size_t width = quarter_stripe_bytes;
    static std::uint32_t match(const char* run, char byte) {
        return static_cast<std::uint32_t>(match_16(run, byte));
    }
};

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
struct WideSearch {
    static constexpr std::size_t width = 2 * quarter_stripe_bytes;
    __attribute__((target("avx2"))) static std::uint32_t match(const char* run, char byte) {
        return match_32_avx2(run, byte);
    }
    __attribute__((target("avx2"))) static void copy_32(char* to, const char* from) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    }
};
#define CATPATH_WIDE_CODE [[gnu::target("avx2,bmi,bmi2")]]
inline bool cpu_has_wide_kernels() {
    const CpuFeatures& has = cpu_features();
    return choose_run_time_kernels && has.avx2 && has.bmi1 && has.bmi2;
}
#elif defined(CATPATH_NEON32)
// A quarter of a stripe at a time, as NarrowSearch, with NEON's kernel and
// its 16-byte moves.
struct WideSearch {
    static constexpr std::size_t width = quarter_stripe_bytes;
    CATPATH_NEON_CODE static std::uint32_t match(const char* run, char byte) {
        return match_16_neon(run, byte);
    }
    CATPATH_NEON_CODE static void copy_32(char* to, const char* from) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(from);
        auto* out = reinterpret_cast<std::uint8_t*>(to);
        vst1q_u8(out, vld1q_u8(in));
        vst1q_u8(out + 16, vld1q_u8(in + 16));
    }
};
#define CATPATH_WIDE_CODE [[gnu::target("fpu=neon")]]
inline bool cpu_has_wide_kernels() {
    return cpu_has_neon();
}
#else
using WideSearch = NarrowSearch;
#define CATPATH_WIDE_CODE
inline bool cpu_has_wide_kernels() {
    return false;
}
#endif
