// The option scan in process: arguments in, options and announcements out.
#include "cli/options.h"

#include "support/sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Scan {
    bool runs;
    RunOptions options;
    std::string messages;
};

// Takes the arguments by value so the program name can go in front, which makes argc one more than
// the case lists. No null pointer follows the last argument, so the parser has only the count to
// go by.
Scan scan(std::vector<const char*> args) {
    args.insert(args.begin(), "catpath");
    Scan result{false, {}, ""};
    Captured messages(4096);
    result.runs = parse_command_line(static_cast<int>(args.size()), args.data(), messages.writer,
                                     result.options);
    result.messages = messages.flushed();
    return result;
}

// `messages` is the whole expected text, in argument order, so a missing or extra announcement
// fails the case.
struct OptionCase {
    std::vector<const char*> args;
    std::int32_t skip_fields;
    bool bare_format;
    std::string messages;
};

TEST(Options, SwitchesAndAnnouncements) {
    // A repeated switch is announced each time but the last one wins: "/S3", "/S1" prints both
    // counts and leaves 1. B and D must stand alone, so "/Bare" and "/D1" do nothing, while S
    // takes whatever follows as its count: "/Sixteen" has no digits and gives 0.
    const std::vector<OptionCase> cases = {
        {{"go"}, 0, false, ""},
        {{"/s3"}, 3, false, "Skipping 3 Fields\n"},
        {{"-S"}, 0, false, "Skipping 0 Fields\n"},
        {{"/S-2"}, -2, false, "Skipping -2 Fields\n"},
        {{"/S99999999999"}, 2147483647, false, "Skipping 2147483647 Fields\n"},
        {{"/S3", "/S1"}, 1, false, "Skipping 3 Fields\nSkipping 1 Fields\n"},
        {{"/B", "/S2"}, 2, true, "Bare Format Enabled\nSkipping 2 Fields\n"},
        {{"/b"}, 0, true, "Bare Format Enabled\n"},
        {{"-B"}, 0, true, "Bare Format Enabled\n"},
        {{"/Bare"}, 0, false, ""},
        {{"/d"}, 0, false, "Debug Mode On\n"},
        {{"/D1"}, 0, false, ""},
        {{"/Sixteen"}, 0, false, "Skipping 0 Fields\n"},
        {{"/", "-"}, 0, false, ""},
        {{"S5", "B"}, 0, false, ""},
        {{"/S1", "/D", "x", "/b"},
         1,
         true,
         "Skipping 1 Fields\nDebug Mode On\nBare Format Enabled\n"},
    };
    for (const OptionCase& c : cases) {
        const Scan got = scan(c.args);
        // Labels failures by the first argument, so a case needs at least one.
        SCOPED_TRACE(c.args[0]);
        EXPECT_TRUE(got.runs);
        EXPECT_EQ(got.options.skip_fields, c.skip_fields);
        EXPECT_EQ(got.options.bare_format, c.bare_format);
        EXPECT_EQ(got.messages, c.messages);
    }
}

TEST(Options, WrongArgumentCountShowsUsageOnly) {
    // No arguments and five; the longest accepted case above has four.
    for (const auto& args : {std::vector<const char*>{},
                             std::vector<const char*>{"/S1", "/S1", "/S1", "/S1", "/S1"}}) {
        const Scan got = scan(args);
        EXPECT_FALSE(got.runs);
        // With a start position of 0, rfind can match only at the front, making this a prefix
        // test.
        EXPECT_EQ(
            got.messages.rfind("CATPATH Version " CATPATH_VERSION ": 11/01\n\nUsage: CATPATH ", 0),
            0u);
        // The count is checked before any switch is announced.
        EXPECT_EQ(got.messages.find("Skipping"), std::string::npos);
    }
}

TEST(Options, SkipCountReadLikeStrtolClampedTo32Bits) {
    const struct {
        const char* text;
        // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit
        // int before the minus applies.
        std::int32_t count;
    } cases[] = {
        {"", 0},
        {"12", 12},
        {"  \t\n\v\f\r7", 7},
        {"+5", 5},
        {"-5", -5},
        {"- 5", 0},
        {"0x10", 0},
        {"12abc", 12},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"99999999999999999999999", 2147483647},
        {"--1", 0},
        {"007", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_skip_count(c.text), c.count) << '"' << c.text << '"';
}

} // namespace
