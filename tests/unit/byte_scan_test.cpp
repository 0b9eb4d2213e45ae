// Every byte-scanning kernel, and the searches built on it, checked against a
// plain loop: on random pieces at every alignment, and on texts of the
// lengths around the piece width and the record limit, whose padding is full
// of the very byte being searched for.
#include "streams/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t naive_match(const char* piece, char byte) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 64; ++i)
        if (piece[i] == byte)
            mask |= std::uint64_t{1} << i;
    return mask;
}

std::size_t naive_line_feed(std::string_view text) {
    const std::size_t at = text.find('\n');
    return at == std::string_view::npos ? text.size() : at;
}

std::vector<std::size_t> naive_commas(std::string_view text) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == ',')
            at.push_back(i);
    return at;
}

// Bytes that matter to the format, and bytes whose sign bit is set.
char random_byte(std::mt19937& rng) {
    static const char common[] = {',', '\n', '\r', '\0', '\x1A', ' ', 'a', '\x80', '\xFF'};
    if (rng() % 4 == 0)
        return static_cast<char>(rng() % 256);
    return common[rng() % sizeof common];
}

std::string random_text(std::mt19937& rng, std::size_t length) {
    std::string text(length, ' ');
    for (char& c : text)
        c = random_byte(rng);
    return text;
}

struct Kernel {
    const char* name;
    MatchKernel match;
};

const std::vector<Kernel> kernels = {
    {"portable", match_64_portable},
#if defined(__SSE2__)
    {"sse2", match_64_sse2},
#elif defined(__ARM_NEON) && defined(__aarch64__)
    {"neon", match_64_neon},
#endif
};

TEST(MatchKernel, AgreesWithPlainLoopAtEveryAlignment) {
    std::mt19937 rng(64);
    const std::string bytes = random_text(rng, 4096);
    for (const Kernel& kernel : kernels) {
        SCOPED_TRACE(kernel.name);
        for (std::size_t at = 0; at + 64 <= bytes.size(); ++at) {
            for (char byte : {',', '\n', '\r', '\0', '\x1A', '\xFF'}) {
                ASSERT_EQ(kernel.match(bytes.data() + at, byte),
                          naive_match(bytes.data() + at, byte))
                    << "offset " << at << ", byte " << int{byte};
            }
        }
    }
}

TEST(MatchKernel, EveryByteValueInEveryPosition) {
    for (const Kernel& kernel : kernels) {
        for (int value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            for (unsigned position = 0; position < 64; ++position) {
                std::string piece(64, static_cast<char>(value ^ 1));
                piece[position] = byte;
                ASSERT_EQ(kernel.match(piece.data(), byte), std::uint64_t{1} << position)
                    << kernel.name << ", byte " << value << " at " << position;
            }
        }
    }
}

// The text is followed by one `spacer` byte, then by padding of `padding`
// bytes: a search that looks past the text finds them at an offset of its own.
template <MatchKernel match>
void check_searches(const std::string& text, char spacer, char padding) {
    const PaddedString padded(text + spacer, padding);
    const PaddedText under_test = padded.text().first(text.size());
    EXPECT_EQ(find_line_feed<match>(under_test), naive_line_feed(text));
    BasicCommaScan<match> scan(under_test);
    std::vector<std::size_t> commas;
    for (std::size_t at = scan.next(); at != BasicCommaScan<match>::none; at = scan.next())
        commas.push_back(at);
    EXPECT_EQ(commas, naive_commas(text));
}

template <MatchKernel match> void check_searches_at_edge_lengths() {
    std::mt19937 rng(509);
    for (std::size_t length :
         {0u, 1u, 63u, 64u, 65u, 127u, 128u, 129u, 130u, 191u, 192u, 509u, 1024u}) {
        for (int round = 0; round < 50; ++round) {
            std::string text = random_text(rng, length);
            if (round % 3 == 0) // no line feed at all, or only at the very end
                std::erase(text, '\n');
            if (round % 6 == 3 && !text.empty())
                text.back() = '\n';
            SCOPED_TRACE("length " + std::to_string(length) + ", round " + std::to_string(round));
            check_searches<match>(text, 'x', '\n');
            check_searches<match>(text, 'x', ',');
            check_searches<match>(text, ',', '\n');
        }
    }
}

TEST(Searches, PortableKernelAgreesWithPlainLoop) {
    check_searches_at_edge_lengths<match_64_portable>();
}

#if defined(__SSE2__)
TEST(Searches, Sse2KernelAgreesWithPlainLoop) {
    check_searches_at_edge_lengths<match_64_sse2>();
}
#elif defined(__ARM_NEON) && defined(__aarch64__)
TEST(Searches, NeonKernelAgreesWithPlainLoop) {
    check_searches_at_edge_lengths<match_64_neon>();
}
#endif

} // namespace
