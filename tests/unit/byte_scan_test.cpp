// Every byte-scanning kernel, the classification of pieces and the searches
// over their bits, checked against a plain loop: on random pieces at every
// alignment, and on texts of the lengths around the piece width and the
// record limit, whose padding is full of the very bytes being looked for.
#include "streams/byte_scan.h"

#include "comma_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

PieceClass naive_class(const char* piece) {
    return {naive_match(piece, '\n'), naive_match(piece, ','),
            naive_match(piece, '\0') | naive_match(piece, '\x1A')};
}

// Classifies a text piece by piece into bit arrays, as the reader does; the
// text is followed by one `spacer` byte, then by padding of `padding` bytes,
// whose bits must never count.
template <MatchKernel match>
void check_searches(const std::string& text, char spacer, char padding) {
    const PaddedString padded(text + spacer, padding);
    const PaddedText under_test = padded.text().first(text.size());
    const std::size_t words = index_words(text.size()) + 2;
    std::vector<std::uint64_t> line_feeds(words), commas(words);
    for (std::size_t at = 0; at < text.size(); at += 64) {
        const PieceClass c = classify_64<match>(under_test.data() + at);
        const PieceClass want = naive_class(under_test.data() + at);
        ASSERT_EQ(c.line_feeds, want.line_feeds);
        ASSERT_EQ(c.commas, want.commas);
        ASSERT_EQ(c.rare, want.rare);
        line_feeds[at / 64] = c.line_feeds;
        commas[at / 64] = c.commas;
    }
    // The first line feed from every start, and the commas from every start.
    for (std::size_t from = 0; from <= text.size(); from += 1 + from / 8) {
        const std::string_view rest = std::string_view(text).substr(from);
        EXPECT_EQ(first_bit(line_feeds.data(), from, text.size()), from + naive_line_feed(rest))
            << "from " << from;
        CommaScan scan({commas.data(), from}, rest.size());
        std::vector<std::size_t> found;
        for (std::size_t at = scan.next(); at != CommaScan::none; at = scan.next())
            found.push_back(at);
        EXPECT_EQ(found, naive_commas(rest)) << "from " << from;
    }
    // A text indexed on the spot gives the same commas.
    const CommaIndex<1024, match> index(under_test);
    CommaScan scan(index.bits(), text.size());
    std::vector<std::size_t> found;
    for (std::size_t at = scan.next(); at != CommaScan::none; at = scan.next())
        found.push_back(at);
    EXPECT_EQ(found, naive_commas(text));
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

struct BlockClassifier {
    const char* name;
    ClassifyBlock classify;
};

std::vector<BlockClassifier> block_classifiers() {
    std::vector<BlockClassifier> all = {{"portable", classify_block<match_64_portable>}};
#if defined(__SSE2__)
    all.push_back({"sse2", classify_block<match_64_sse2>});
#if defined(__GNUC__) || defined(__clang__)
    if (cpu_has_avx2())
        all.push_back({"avx2", classify_block_avx2});
    else
        std::printf("this processor has no AVX2: its classifier is not checked here\n");
#endif
#elif defined(__ARM_NEON) && defined(__aarch64__)
    all.push_back({"neon", classify_block<match_64_neon>});
#endif
    return all;
}

// Whole blocks, with and without the rare bytes, at every alignment of the
// block's start.
TEST(ClassifyBlock, EveryClassifierAgreesWithPlainLoop) {
    std::mt19937 rng(2026);
    for (const BlockClassifier& c : block_classifiers()) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 40; ++round) {
            std::string bytes = random_text(rng, 64 * 40 + 64);
            if (round % 2 == 0) { // no rare byte at all
                std::replace(bytes.begin(), bytes.end(), '\0', 'n');
                std::replace(bytes.begin(), bytes.end(), '\x1A', 'z');
            }
            const std::size_t shift = static_cast<std::size_t>(round) % 64;
            const char* block = bytes.data() + shift;
            std::vector<std::uint64_t> line_feeds(40), commas(40);
            const std::uint64_t rare = c.classify(block, 40, line_feeds.data(), commas.data());
            bool any_rare = false;
            for (std::size_t piece = 0; piece < 40; ++piece) {
                const PieceClass want = naive_class(block + piece * 64);
                ASSERT_EQ(line_feeds[piece], want.line_feeds) << "piece " << piece;
                ASSERT_EQ(commas[piece], want.commas) << "piece " << piece;
                any_rare |= want.rare != 0;
            }
            ASSERT_EQ(rare != 0, any_rare) << "round " << round;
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
