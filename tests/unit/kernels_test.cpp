// Every byte-matching kernel, the stripe classifiers and the byte search,
// checked against a plain loop: on random bytes at every alignment, every
// byte value in every place, and texts of the lengths around the kernels'
// widths and the record limit, whose padding is full of the very byte being
// looked for.
#include "streams/byte_search.h"
#include "streams/kernels.h"

#include "support/padded_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

std::uint64_t naive_match(const char* run, char byte, unsigned width) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < width; ++i)
        if (run[i] == byte)
            mask |= std::uint64_t{1} << i;
    return mask;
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

// The kernels and the classifiers of kernels.h's lists that run here; each
// one that does not is named.
template <class Entry, std::size_t count>
std::vector<Entry> run_here(const Entry (&list)[count], const char* what) {
    std::vector<Entry> runs;
    for (const Entry& entry : list) {
        if (entry.runs_here == nullptr || entry.runs_here())
            runs.push_back(entry);
        else
            std::printf("the %s %s is not run here (the processor lacks it, or the build keeps "
                        "to the target's kernels): not checked\n",
                        entry.name, what);
    }
    return runs;
}

const std::vector<MatchKernelEntry> kernels = run_here(match_kernels, "kernel");

TEST(MatchKernel, AgreesWithPlainLoopAtEveryAlignment) {
    std::mt19937 rng(64);
    const std::string bytes = random_text(rng, 4096);
    for (const MatchKernelEntry& kernel : kernels) {
        SCOPED_TRACE(kernel.name);
        for (std::size_t at = 0; at + kernel.width <= bytes.size(); ++at) {
            for (char byte : {',', '\n', '\r', '\0', '\x1A', '\xFF'}) {
                ASSERT_EQ(kernel.match(bytes.data() + at, byte),
                          naive_match(bytes.data() + at, byte, kernel.width))
                    << "offset " << at << ", byte " << int{byte};
            }
        }
    }
}

TEST(MatchKernel, EveryByteValueInEveryPosition) {
    for (const MatchKernelEntry& kernel : kernels) {
        for (int value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            for (unsigned position = 0; position < kernel.width; ++position) {
                std::string run(kernel.width, static_cast<char>(value ^ 1));
                run[position] = byte;
                ASSERT_EQ(kernel.match(run.data(), byte), std::uint64_t{1} << position)
                    << kernel.name << ", byte " << value << " at " << position;
            }
        }
    }
}

// Whole blocks at every alignment of the block's start: without any rare
// byte, and with exactly one NUL or one Ctrl-Z in any place.
TEST(ClassifyStripes, EveryClassifierAgreesWithPlainLoop) {
    std::mt19937 rng(2026);
    for (const ClassifierEntry& c : run_here(stripe_classifiers, "classifier")) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 120; ++round) {
            std::string bytes = random_text(rng, 64 * 40 + 64);
            std::replace(bytes.begin(), bytes.end(), '\0', 'n');
            std::replace(bytes.begin(), bytes.end(), '\x1A', 'z');
            const std::size_t shift = static_cast<std::size_t>(round) % 64;
            const bool with_rare = round % 3 != 0;
            if (with_rare)
                bytes[shift + rng() % (64 * 40)] = round % 3 == 1 ? '\0' : '\x1A';
            const char* block = bytes.data() + shift;
            std::vector<std::uint64_t> line_feeds(40);
            const std::uint64_t rare = c.classify(block, 40, line_feeds.data());
            for (std::size_t piece = 0; piece < 40; ++piece)
                ASSERT_EQ(line_feeds[piece], naive_match(block + piece * 64, '\n', 64))
                    << "piece " << piece;
            ASSERT_EQ(rare != 0, with_rare) << "round " << round;
        }
    }
}

std::size_t naive_find(std::string_view text, std::size_t from, char byte) {
    const std::size_t at = text.find(byte, from);
    return at == std::string_view::npos ? text.size() : at;
}

// The search from every start of texts of the lengths around the step's
// width; the text is followed by its padding, full of the byte looked for.
template <class Search> void check_find_byte() {
    std::mt19937 rng(509);
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 509u}) {
        for (int round = 0; round < 30; ++round) {
            std::string text = random_text(rng, length);
            if (round % 3 == 0) // none at all, or only at the very end
                std::erase(text, ',');
            if (round % 6 == 3 && !text.empty())
                text.back() = ',';
            const PaddedString padded(text, ',');
            for (std::size_t from = 0; from <= text.size(); ++from) {
                const std::size_t found = find_byte<Search>(padded.text(), from, ',');
                const std::size_t want = naive_find(text, from, ',');
                if (want < text.size())
                    ASSERT_EQ(found, want) << "length " << length << ", from " << from;
                else
                    ASSERT_GE(found, text.size()) << "length " << length << ", from " << from;
            }
        }
    }
}

// A search stepping with the list's kernel at `index`.
template <std::size_t index> struct SearchWithKernel : PlainCopy {
    static constexpr std::size_t width = quarter_stripe_bytes;
    static std::uint32_t match(const char* run, char byte) {
        return static_cast<std::uint32_t>(match_kernels[index].match(run, byte));
    }
};

TEST(FindByte, StepsOfEveryQuarterKernelAgreeWithPlainLoop) {
    [&]<std::size_t... index>(std::index_sequence<index...>) {
        auto check = [](const MatchKernelEntry& kernel, void (*check_with)()) {
            if (kernel.width != quarter_stripe_bytes ||
                (kernel.runs_here != nullptr && !kernel.runs_here()))
                return;
            SCOPED_TRACE(kernel.name);
            check_with();
        };
        (check(match_kernels[index], check_find_byte<SearchWithKernel<index>>), ...);
    }
    (std::make_index_sequence<std::size(match_kernels)>{});
}

TEST(FindByte, NarrowStepsAgreeWithPlainLoop) {
    check_find_byte<NarrowSearch>();
}

TEST(FindByte, WideStepsAgreeWithPlainLoop) {
    if (!cpu_has_wide_kernels())
        GTEST_SKIP() << "this processor runs no wide kernels";
    check_find_byte<WideSearch>();
}

} // namespace

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// The processor's answer read as the kernel choice reads it, against what
// Linux says of the same processor; elsewhere there is nothing to compare.
TEST(CpuFeatures, AgreeWithWhatLinuxSaysOfTheProcessor) {
    std::FILE* cpuinfo = std::fopen("/proc/cpuinfo", "r");
    if (cpuinfo == nullptr)
        GTEST_SKIP() << "no /proc/cpuinfo here";
    // The first processor's flags, each with a space on either side.
    std::string flags;
    char line[8192];
    while (flags.empty() && std::fgets(line, sizeof line, cpuinfo) != nullptr)
        if (std::strncmp(line, "flags", 5) == 0)
            flags = line;
    std::fclose(cpuinfo);
    if (flags.empty())
        GTEST_SKIP() << "/proc/cpuinfo names no flags";
    std::replace(flags.begin(), flags.end(), '\n', ' ');
    flags.push_back(' ');
    auto named = [&](std::string flag) {
        flag.insert(flag.begin(), ' ');
        flag.push_back(' ');
        return flags.find(flag) != std::string::npos;
    };
    const CpuFeatures has = cpu_features();
    EXPECT_EQ(has.avx2, named("avx2"));
    EXPECT_EQ(has.bmi1, named("bmi1"));
    EXPECT_EQ(has.bmi2, named("bmi2"));
}
#endif
