// A sparse file past 4 GiB, read from its start: lines before a hole of
// nearly 4 GiB, and lines after it, one of them ended by a line feed just
// past 4 GiB.  More than 8192 pieces of 512 KiB lie before those lines, so
// the file's offsets and sizes, piece numbers times piece sizes and the
// counts of bytes read must all be 64 bits, whatever std::size_t and off_t
// are by default (32 bits on 32-bit Linux).  Read in pieces and as one
// pass, it gives what one pass over the same bytes gives: the lines, and an
// empty line for every record of NULs in the hole.  The hole costs no disk,
// but every byte of it is read: seconds here, a minute or two under an
// emulator.
#include "support/listing.h"
#include "support/model.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

constexpr long long four_gib = 1LL << 32;
constexpr long long record_chars = 509; // the longest record

TEST(LargeFile, PastFourGibInPiecesAsInOnePass) {
    const std::string before = listing(20'000);
    // The lines after the hole start 1 MiB before 4 GiB; their first line
    // feed ends the hole's line, so each of its records is NULs alone.
    const long long after_at = four_gib - (1 << 20);
    std::string after = "\n";
    std::size_t i = 0;
    while (after_at + static_cast<long long>(after.size()) < four_gib - 1000)
        after += listing_line(i++);
    // A line whose line feed stands just past 4 GiB.
    const auto to_line_feed = four_gib + 1 - after_at - static_cast<long long>(after.size());
    after += "9,/srv/far/,past4g," + std::string(static_cast<std::size_t>(to_line_feed) - 19, 'x');
    after += "\n";
    while (after.size() < (9u << 20))
        after += listing_line(i++);
    ASSERT_EQ(after[static_cast<std::size_t>(four_gib + 1 - after_at)], '\n');

    Launch launch{{"/B"}, before};
    launch.hole_bytes = after_at - static_cast<long long>(before.size());
    launch.after_hole = after;
    const std::string expected =
        model_run(before, 0, true).out +
        std::string(static_cast<std::size_t>(launch.hole_bytes / record_chars + 1), '\n') +
        model_run(after.substr(1), 0, true).out;
    const long long size = after_at + static_cast<long long>(after.size());
    for (const bool one_processor : {false, true}) {
        const char* way = one_processor ? "one pass" : "every processor";
        launch.one_processor = one_processor;
        const Outcome got = run_catpath(launch);
        EXPECT_EQ(got.status, 0) << way;
        EXPECT_EQ(got.err, native_line_breaks("Bare Format Enabled\n")) << way;
        EXPECT_TRUE(got.out == native_line_breaks(expected))
            << way << ": output differs; sizes " << got.out.size() << " and "
            << native_line_breaks(expected).size();
        EXPECT_EQ(got.input_offset, size) << way;
    }
}

} // namespace
