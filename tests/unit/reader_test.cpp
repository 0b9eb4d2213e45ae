// The record reader and its cursor fed by a source that delivers its bytes in
// chunks of a given size, so that every record edge falls across reads
// somewhere.  A record is shown as its text, followed by its line feed when
// it has one.
#include "streams/reader.h"

#include "support/memory_input.h"
#include "support/read_records.h"
#include "support/reader_buffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::string c(std::size_t n) {
    return std::string(n, 'c');
}

struct ReaderCase {
    const char* name;
    std::string input;
    bool ctrl_z_ends_input;
    std::vector<std::string> records;
};

const std::vector<ReaderCase> reader_cases = {
    {"empty", "", true, {}},
    {"lf_lines", "a\nb\n", true, {"a\n", "b\n"}},
    {"crlf_folds", "a\r\nb\r\n", true, {"a\n", "b\n"}},
    {"lone_cr_at_end_stays", "a\r", true, {"a\r"}},
    {"cr_before_crlf_stays", "\r\r\n", true, {"\r\n"}},
    {"cr_not_before_lf_stays", "a\rb\n", true, {"a\rb\n"}},
    {"last_line_without_lf", "a\nb", true, {"a\n", "b"}},
    {"ctrl_z_ends_input",
     "a\nb\x1A"
     "c\nd\n",
     true,
     {"a\n", "b"}},
    {"ctrl_z_first",
     "\x1A"
     "a\n",
     true,
     {}},
    {"ctrl_z_after_cr", "x\r\x1A\n", true, {"x\r"}},
    {"ctrl_z_is_text_from_terminal",
     "a\x1A"
     "b\n",
     false,
     {"a\x1A"
      "b\n"}},
    {"lf_after_508", c(508) + "\n", true, {c(508) + "\n"}},
    {"lf_after_509", c(509) + "\n", true, {c(509), "\n"}},
    {"lf_after_510", c(510) + "\n", true, {c(509), "c\n"}},
    {"crlf_after_508", c(508) + "\r\n", true, {c(508) + "\n"}},
    {"crlf_after_509", c(509) + "\r\n", true, {c(509), "\n"}},
    {"crlf_after_510", c(510) + "\r\n", true, {c(509), "c\n"}},
    {"cr_at_end_after_508", c(508) + "\r", true, {c(508) + "\r"}},
    {"cr_at_end_after_509", c(509) + "\r", true, {c(509), "\r"}},
    {"cr_is_509th_before_text", c(508) + "\rx\n", true, {c(508) + "\r", "x\n"}},
    {"long_line", c(1200) + "\n", true, {c(509), c(509), c(182) + "\n"}},
    {"exactly_509_at_end", c(509), true, {c(509)}},
    // A NUL ends its record's text, and the record then has no line end;
    // where the record ends does not change.
    {"nul_ends_text", "a\0b\n\0\n"s, true, {"a", ""}},
    {"nuls_before_crlf", "ab\0\0\r\n"s, true, {"ab"}},
    {"nul_after_crlf", "abc\r\n\0"s, true, {"abc\n", ""}},
    {"nul_at_509th", c(508) + "\0x\n"s, true, {c(508), "x\n"}},
    {"nul_after_509", c(509) + "\0\n"s, true, {c(509), ""}},
    {"nul_at_end_of_long_line", c(600) + "\0"s, true, {c(509), c(91)}},
    {"nul_then_ctrl_z", "a\0b\x1A\n"s, true, {"a"}},
    {"nul_in_every_line", "a\0\nb\0\n\0\n"s, true, {"a", "b", ""}},
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class Reader : public testing::TestWithParam<ReaderCase> {};

// Buffers from the smallest up, with reads aligned to a piece, and one with
// reads aligned as the standard input's are.
struct BufferSetup {
    std::size_t size;
    std::size_t alignment;
};
const BufferSetup buffer_setups[] = {
    {min_reader_buffer(stripe_bytes), stripe_bytes},
    {min_reader_buffer(stripe_bytes) + 1, stripe_bytes},
    {reader_buffer_bytes(3008, stripe_bytes), stripe_bytes},
    {reader_buffer_bytes(2 * default_read_alignment), default_read_alignment},
};

TEST_P(Reader, CutsTheSameRecordsForEveryChunkSize) {
    const ReaderCase& rc = GetParam();
    for (const BufferSetup& setup : buffer_setups) {
        for (std::size_t chunk : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 509u, 510u, 511u, 4096u}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk) + ", buffer " +
                         std::to_string(setup.size) + ", alignment " +
                         std::to_string(setup.alignment));
            StreamedBytes source(rc.input, chunk);
            std::vector<char> buffer = reader_buffer(setup.size, setup.alignment);
            RecordReader in(read_memory, &source.stream, rc.ctrl_z_ends_input, buffer.data(),
                            buffer.size(), setup.alignment);
            EXPECT_EQ(read_records(in), rc.records);
            // Once exhausted, the reader stays exhausted.
            RecordRegion region;
            EXPECT_FALSE(in.next_region(region));
            EXPECT_EQ(in.read_error(), 0);
            // Every read asked for whole aligned units, at an aligned place.
            EXPECT_GE(source.stream.read_alignment, setup.alignment);
        }
    }
}

// A caller that takes only some records of a region is handed the rest
// again, read no further.
TEST_P(Reader, RecordsLeftInARegionAreHandedOutAgain) {
    const ReaderCase& rc = GetParam();
    for (std::size_t per_region : {1u, 2u, 3u}) {
        for (std::size_t chunk : {1u, 64u, 4096u}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk) + ", " + std::to_string(per_region) +
                         " a region");
            StreamedBytes source(rc.input, chunk);
            std::vector<char> buffer = reader_buffer(reader_buffer_bytes(3008, stripe_bytes));
            RecordReader in(read_memory, &source.stream, rc.ctrl_z_ends_input, buffer.data(),
                            buffer.size(), stripe_bytes);
            EXPECT_EQ(read_records(in, per_region), rc.records);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Reader, testing::ValuesIn(reader_cases),
                         testing::PrintToStringParamName());

TEST(Reader, ReadErrorEndsInputAfterWhatCameBefore) {
    for (std::size_t chunk : {1u, 3u, 4096u}) {
        StreamedBytes source("a\r\nb\r", chunk, EIO);
        std::vector<char> buffer = reader_buffer(reader_buffer_bytes(3008, stripe_bytes));
        RecordReader in(read_memory, &source.stream, true, buffer.data(), buffer.size(),
                        stripe_bytes);
        EXPECT_EQ(read_records(in), (std::vector<std::string>{"a\n", "b\r"}));
        EXPECT_EQ(in.read_error(), EIO);
    }
}

TEST(Reader, ManyRecordsAcrossManyRefills) {
    std::string input;
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        std::string line =
            std::to_string(i) + "," + std::string(static_cast<std::size_t>(i % 700), 'x');
        input += line + (i % 2 ? "\r\n" : "\n");
        line += "\n";
        while (line.size() > max_record_chars) {
            expected.push_back(line.substr(0, max_record_chars));
            line.erase(0, max_record_chars);
        }
        expected.push_back(line);
    }
    for (std::size_t chunk : {1u, 997u, 65536u}) {
        StreamedBytes source(input, chunk);
        std::vector<char> buffer = reader_buffer(reader_buffer_bytes(320, stripe_bytes));
        RecordReader in(read_memory, &source.stream, true, buffer.data(), buffer.size(),
                        stripe_bytes);
        EXPECT_EQ(read_records(in), expected) << "chunk " << chunk;
    }
}

// The one rule of where a record ends, case by case: the line feed's place
// (or none), a CR before it, whether more input may come.
TEST(FindRecordEnd, DecidesWhereARecordEnds) {
    const struct {
        std::size_t available, line_feed;
        bool cr_before, more_may_come;
        RecordEnd want;
    } cases[] = {
        {5, 2, false, true, {2, 3, true}},                   // "ab\n.."
        {5, 2, true, true, {1, 3, true}},                    // "a\r\n.."
        {1, 0, false, true, {0, 1, true}},                   // "\n"
        {600, 508, false, true, {508, 509, true}},           // the longest line
        {600, 508, true, true, {507, 509, true}},            // and with CR LF
        {600, 509, true, true, {508, 510, true}},            // CR LF after 508: one record
        {600, 509, false, true, {509, 509, false}},          // LF after 509 starts the next
        {600, no_line_feed, false, true, {509, 509, false}}, // a long line is cut
        {509, no_line_feed, false, true, {0, 0, false}},     // the 510th byte decides
        {510, no_line_feed, false, true, {509, 509, false}},
        {3, no_line_feed, false, true, {0, 0, false}},  // more may come
        {3, no_line_feed, false, false, {3, 3, false}}, // the last line
        {0, no_line_feed, false, false, {0, 0, false}}, // nothing left
    };
    for (const auto& rc : cases) {
        const RecordEnd got =
            find_record_end(rc.available, rc.line_feed, rc.cr_before, rc.more_may_come);
        EXPECT_EQ(got.text_length, rc.want.text_length) << rc.available << " " << rc.line_feed;
        EXPECT_EQ(got.taken, rc.want.taken) << rc.available << " " << rc.line_feed;
        EXPECT_EQ(got.line_end, rc.want.line_end) << rc.available << " " << rc.line_feed;
    }
}

} // namespace
