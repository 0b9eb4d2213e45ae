// The record reader fed by a source that delivers its bytes in chunks of a
// given size, so that every record edge falls across reads somewhere.
#include "streams/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

struct ChunkSource {
    std::string data;
    std::size_t chunk;
    int error_at_end = 0; // fail with this error once the data is delivered
    std::size_t position = 0;
};

long read_chunk(void* source, char* buffer, std::size_t size, int* error) {
    auto& src = *static_cast<ChunkSource*>(source);
    if (src.position == src.data.size()) {
        if (src.error_at_end != 0) {
            *error = src.error_at_end;
            return -1;
        }
        return 0;
    }
    const std::size_t n = std::min({size, src.chunk, src.data.size() - src.position});
    std::memcpy(buffer, src.data.data() + src.position, n);
    src.position += n;
    return static_cast<long>(n);
}

struct ReadResult {
    std::vector<std::string> records;
    std::vector<std::size_t> text_lengths;
    int error;
};

ReadResult read_all(ChunkSource source, bool ctrl_z_ends_input, std::size_t capacity) {
    std::vector<char> block(capacity);
    RecordReader in(read_chunk, &source, ctrl_z_ends_input, block.data(), block.size());
    ReadResult result{{}, {}, 0};
    Record record{};
    while (in.next(record)) {
        result.records.emplace_back(record.line.view());
        result.text_lengths.push_back(record.text_length);
    }
    // Once exhausted, the reader stays exhausted.
    EXPECT_FALSE(in.next(record));
    result.error = in.read_error();
    return result;
}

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
    {"nul_is_passed_on", "a\0b\n\0"s, true, {"a\0b\n"s, "\0"s}},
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
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class Reader : public testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, CutsTheSameRecordsForEveryChunkSize) {
    const ReaderCase& rc = GetParam();
    const std::size_t smallest = min_reader_block;
    for (std::size_t capacity : {smallest, smallest + 1, std::size_t{4096}}) {
        for (std::size_t chunk : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 509u, 510u, 511u, 4096u}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk) + ", block " + std::to_string(capacity));
            const ReadResult got = read_all({rc.input, chunk}, rc.ctrl_z_ends_input, capacity);
            EXPECT_EQ(got.records, rc.records);
            EXPECT_EQ(got.error, 0);
        }
    }
}

bool bit(const std::uint64_t* words, std::size_t at) {
    return (words[at / 64] >> (at % 64) & 1) != 0;
}

// Reads the way the record loop does: on every other turn the first record
// of the unread text is taken when it is a common one (its line feed among
// the first max_record_chars bytes), otherwise next() cuts it.  A taken
// record is given as next() would give it, its CR LF folded.  On every turn
// the unread text's bits must match its bytes.
std::vector<std::string> read_taking(ChunkSource source, bool ctrl_z_ends_input,
                                     std::size_t capacity) {
    std::vector<char> block(capacity);
    RecordReader in(read_chunk, &source, ctrl_z_ends_input, block.data(), block.size());
    std::vector<std::string> records;
    bool take_turn = false;
    for (;;) {
        const UnreadText unread = in.unread_text();
        const std::string_view text = unread.text.view();
        EXPECT_EQ(text.find('\0'), std::string_view::npos);
        for (std::size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(bit(unread.line_feeds, unread.commas.first + i), text[i] == '\n') << i;
            EXPECT_EQ(bit(unread.commas.words, unread.commas.first + i), text[i] == ',') << i;
        }
        take_turn = !take_turn;
        const std::size_t line_feed = text.substr(0, max_record_chars).find('\n');
        if (take_turn && line_feed != std::string_view::npos) {
            std::string record(text.substr(0, line_feed + 1));
            if (line_feed > 0 && record[line_feed - 1] == '\r')
                record.erase(line_feed - 1, 1);
            records.push_back(record);
            in.take(line_feed + 1);
            continue;
        }
        Record record{};
        if (!in.next(record))
            break;
        records.emplace_back(record.line.view());
    }
    return records;
}

TEST_P(Reader, RecordsTakenFromTheUnreadTextAreTheRecordsItCuts) {
    const ReaderCase& rc = GetParam();
    for (std::size_t capacity : {min_reader_block, std::size_t{4096}}) {
        for (std::size_t chunk : {1u, 3u, 64u, 509u, 4096u}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk) + ", block " + std::to_string(capacity));
            EXPECT_EQ(read_taking({rc.input, chunk}, rc.ctrl_z_ends_input, capacity), rc.records);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Reader, testing::ValuesIn(reader_cases),
                         [](const testing::TestParamInfo<ReaderCase>& test) {
                             return test.param.name;
                         });

TEST(Reader, TextEndsAtFirstNul) {
    const struct {
        std::string input;
        std::vector<std::size_t> text_lengths;
    } cases[] = {
        {"a\0b\n\0\n"s, {1, 0}},       {"ab\0\0\r\n"s, {2}},         {"abc\r\n\0"s, {4, 0}},
        {c(508) + "\0x\n"s, {508, 2}}, {c(509) + "\0\n"s, {509, 0}}, {c(600) + "\0"s, {509, 91}},
    };
    for (const auto& nc : cases) {
        for (std::size_t chunk : {1u, 2u, 3u, 17u, 4096u}) {
            EXPECT_EQ(read_all({nc.input, chunk}, true, 4096).text_lengths, nc.text_lengths)
                << "chunk " << chunk;
        }
    }
}

TEST(Reader, ReadErrorEndsInputAfterWhatCameBefore) {
    for (std::size_t chunk : {1u, 3u, 4096u}) {
        const ReadResult got = read_all({"a\r\nb\r", chunk, EIO}, true, 4096);
        EXPECT_EQ(got.records, (std::vector<std::string>{"a\n", "b\r"}));
        EXPECT_EQ(got.error, EIO);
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
        EXPECT_EQ(read_all({input, chunk}, true, 1024).records, expected) << "chunk " << chunk;
    }
}

} // namespace
