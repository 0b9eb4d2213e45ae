// The record loop in process: records from a string, lines and messages into
// strings.
#include "records/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Source {
    std::string data;
    std::size_t position = 0;
};

long read_from(void* source, char* buffer, std::size_t size, int*) {
    auto& s = *static_cast<Source*>(source);
    const std::size_t n = std::min({size, s.data.size() - s.position, std::size_t{100}});
    std::memcpy(buffer, s.data.data() + s.position, n);
    s.position += n;
    return static_cast<long>(n);
}

struct Sink {
    std::string bytes;
    bool fails = false;
};

bool write_to(void* sink, const char* data, std::size_t size, int* error) {
    auto& s = *static_cast<Sink*>(sink);
    if (s.fails) {
        *error = EIO;
        return false;
    }
    s.bytes.append(data, size);
    return true;
}

struct LoopRun {
    Source source;
    Sink out, err;
    std::vector<char> block = std::vector<char>(4096);
    char out_block[256], err_block[256];
    RecordReader reader{read_from, &source, true, block.data(), block.size()};
    Writer output{write_to, &out, out_block, sizeof out_block, LineEnd::lf, Flush::at_block_end};
    Writer messages{write_to, &err, err_block, sizeof err_block, LineEnd::lf, Flush::at_block_end};

    explicit LoopRun(std::string input) : source{std::move(input)} {}

    void go(const RunOptions& options) {
        run_record_loop(options, reader, output, messages);
        output.flush();
        messages.flush();
    }
};

TEST(RecordLoop, GoodLinesOutBadLinesReported) {
    LoopRun run("7,C:\\DATA\\,REPORT.TXT,1024\r\nTotal: 1 file\n0,C:\\TEMP\\\n");
    run.go({1, false});
    EXPECT_EQ(run.out.bytes, "C:\\DATA\\REPORT.TXT\n");
    EXPECT_EQ(run.err.bytes,
              "Bad line encountered: Total: 1 file\nBad line encountered: 0,C:\\TEMP\\\n");
}

TEST(RecordLoop, BareFormatPassesEveryRecordThrough) {
    LoopRun run("a,b,c\r\n\nlast");
    run.go({3, true});
    EXPECT_EQ(run.out.bytes, "a,b,c\n\nlast\n");
    EXPECT_EQ(run.err.bytes, "");
}

TEST(RecordLoop, BadLineIsQuotedUpToItsFirstNul) {
    LoopRun run(std::string("ab\0,c,\nx\0\n", 10));
    run.go({0, false});
    EXPECT_EQ(run.out.bytes, "");
    EXPECT_EQ(run.err.bytes, "Bad line encountered: abBad line encountered: x");
}

TEST(RecordLoop, StopsReadingOnceOutputHasFailed) {
    std::string input;
    for (int i = 0; i < 10000; ++i)
        input += "p,f,\n";
    LoopRun run(input);
    run.out.fails = true;
    run.go({0, false});
    EXPECT_EQ(run.output.error(), EIO);
    // The first full block failed; the loop stopped within the next read.
    EXPECT_LT(run.source.position, 1000u);
}

} // namespace
