// A listing in a regular file larger than the size from which catpath reads
// a file on every allowed processor: it writes byte for byte what a run on
// one processor writes, ends with the same status, and leaves standard
// input's offset where that run leaves it.
#include "support/listing.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace std::string_literals;

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr long long read_bytes = 256 * 1024; // what one pass asks of a read
constexpr long long alignment = 4096;        // where it lands

// About 18 MB of every kind of line: good and bad ones, CR LF, lines of 509
// and 510 characters, NULs, a lone CR, and a line of 2.5 MB without a line
// feed; with a Ctrl-Z at `ctrl_z_at` when asked.
std::string listing(std::size_t ctrl_z_at = npos) {
    std::string text;
    for (int i = 0; text.size() < 18'000'000; ++i) {
        text += listing_line(static_cast<std::size_t>(i));
        if (i % 7 == 0)
            text += "bad line\n";
        if (i % 101 == 0)
            text += "1,p,f," + std::string(static_cast<std::size_t>(500 + i % 3), 'c') +
                    (i % 2 ? "\r\n" : "\n");
        if (i % 211 == 0)
            text += "2,p\0q,f,\n"s + "3,p\r,f,\n";
        if (i == 90'000)
            text += "4,p,f," + std::string(2'500'000, 'z');
    }
    if (ctrl_z_at != npos)
        text[ctrl_z_at] = '\x1a';
    return text;
}

// Where one pass leaves the offset: past the read that held the Ctrl-Z,
// or at the end.  Its reads are counted from the multiple of the alignment
// at or before the start, where the first one lands.
long long offset_after(std::size_t size, long long start, std::size_t ctrl_z_at) {
    if (ctrl_z_at == npos)
        return static_cast<long long>(size);
    const long long origin = start - start % alignment;
    const long long reads = (static_cast<long long>(ctrl_z_at) - origin) / read_bytes + 1;
    return std::min(origin + reads * read_bytes, static_cast<long long>(size));
}

struct SplitCase {
    const char* name;
    std::vector<std::string> args;
    std::size_t ctrl_z_at;
    long long start;
    OutputTo output_to = OutputTo::capture;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitFile : public testing::TestWithParam<SplitCase> {};

const SplitCase split_cases[] = {
    {"paths", {"/S1"}, npos, 0},
    {"bare", {"/B"}, npos, 0},
    {"every_line_bad", {"/S7"}, npos, 0},
    {"from_an_offset", {"/S1"}, npos, 777'777},
    {"ctrl_z_in_first_piece", {"/S1"}, 1000, 0},
    {"ctrl_z_in_a_middle_piece", {"/S1"}, 9'000'017, 0},
    {"ctrl_z_in_the_long_line", {"/S1"}, npos - 1, 0},
    {"ctrl_z_near_the_end", {"/S1"}, 17'999'000, 0},
    {"ctrl_z_from_an_offset", {"/B"}, 4'500'001, 1'234'567},
    {"full_device", {"/S1"}, npos, 0, OutputTo::full_device},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitFile, testing::ValuesIn(split_cases),
                         testing::PrintToStringParamName());

TEST_P(SplitFile, SameAsOnOneProcessor) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: both runs read the file as a stream";
    const SplitCase& c = GetParam();
    std::size_t ctrl_z_at = c.ctrl_z_at;
    if (ctrl_z_at == npos - 1)
        ctrl_z_at = listing().find('z') + 1'000'000;
    Launch launch{c.args, listing(ctrl_z_at)};
    launch.input_offset = c.start;
    launch.output_to = c.output_to;
    const Outcome all = run_catpath(launch);
    launch.one_processor = true;
    const Outcome one = run_catpath(launch);
    EXPECT_EQ(all.status, one.status);
    EXPECT_EQ(all.signal, one.signal);
    EXPECT_TRUE(all.out == one.out)
        << "output differs; sizes " << all.out.size() << " and " << one.out.size();
    if (c.output_to == OutputTo::capture) {
        EXPECT_TRUE(all.err == one.err)
            << "messages differ; sizes " << all.err.size() << " and " << one.err.size();
        EXPECT_EQ(all.status, 0);
        EXPECT_EQ(one.input_offset, offset_after(launch.input.size(), c.start, ctrl_z_at));
        EXPECT_EQ(all.input_offset, one.input_offset);
        return;
    }
    // A failed write is found when a block is written: the messages of the
    // bad lines before it are the start of every message, as many as were
    // cut by then, which differs; the error ends them.
    launch.output_to = OutputTo::capture;
    const std::string every = run_catpath(launch).err;
    const std::string error_line = "Error Writing Output: ";
    for (const Outcome* run : {&all, &one}) {
        EXPECT_EQ(run->status, 2);
        const std::size_t error = run->err.rfind(error_line);
        ASSERT_NE(error, npos) << run->err;
        EXPECT_EQ(run->err.find('\n', error), run->err.size() - 1);
        EXPECT_TRUE(every.compare(0, error, run->err, 0, error) == 0);
    }
}

// Standard output into the input file: read as one pass, whatever the
// processors, so the file and the messages come out as one pass leaves them.
TEST(FileInPieces, OutputIntoTheInputFileIsReadAsOnePass) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: every run is one pass";
    const struct {
        const char* name;
        OutputTo output_to;
        const char* format;
    } cases[] = {
        {"appended: < f >> f", OutputTo::input_appended, "/S1"},
        {"from its start: < f 1<> f", OutputTo::input_read_write, "/B"},
        {"standard input's own description: <> f >&0", OutputTo::input_description, "/S1"},
    };
    for (const auto& c : cases) {
        Launch launch{{c.format}, listing()};
        launch.output_to = c.output_to;
        const Outcome all = run_catpath(launch);
        launch.one_processor = true;
        const Outcome one = run_catpath(launch);
        EXPECT_EQ(all.status, 0) << c.name;
        EXPECT_EQ(all.status, one.status) << c.name;
        EXPECT_TRUE(all.input_after == one.input_after)
            << c.name << ": the files differ; sizes " << all.input_after.size() << " and "
            << one.input_after.size();
        EXPECT_TRUE(all.err == one.err) << c.name;
        EXPECT_NE(all.input_after, listing()) << c.name << ": nothing was written";
    }
}

} // namespace
