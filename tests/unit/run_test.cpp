// The record loop in process: records from a string, lines and messages into
// strings.
#include "records/run.h"

#include "support/memory_input.h"
#include "support/reader_buffer.h"
#include "support/sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

// Names the kernels a case runs with, in the test's name.
void PrintTo(Kernels kernels, std::ostream* os) {
    *os << (kernels == Kernels::widest ? "widest" : "narrow");
}

namespace {

struct LoopRun {
    std::string input;
    StreamedBytes source{input, 100};
    std::vector<char> buffer = reader_buffer(reader_buffer_bytes(3008, stripe_bytes));
    RecordReader reader{read_memory,   &source.stream, true,
                        buffer.data(), buffer.size(),  stripe_bytes};
    Captured out, err;

    // Messages written out at every call, as to a terminal, make the loop
    // cut every record through the writers' own writes.
    explicit LoopRun(std::string text, Flush messages = Flush::at_block_end)
        : input(std::move(text)), err(256, LineBreak::lf, messages) {}

    void go(const RunOptions& options, Kernels kernels) {
        run_record_loop(options, reader, out.writer, err.writer, kernels);
        out.flushed();
        err.flushed();
    }
};

// Every case with the widest kernels this processor runs and with the
// narrow ones, which run everywhere.
class RecordLoop : public testing::TestWithParam<Kernels> {};

INSTANTIATE_TEST_SUITE_P(Kernels, RecordLoop, testing::Values(Kernels::widest, Kernels::narrow),
                         testing::PrintToStringParamName());

TEST_P(RecordLoop, GoodLinesOutBadLinesReported) {
    LoopRun run("7,C:\\DATA\\,REPORT.TXT,1024\r\nTotal: 1 file\n0,C:\\TEMP\\\n");
    run.go({1, false}, GetParam());
    EXPECT_EQ(run.out.sink.bytes, "C:\\DATA\\REPORT.TXT\n");
    EXPECT_EQ(run.err.sink.bytes,
              "Bad line encountered: Total: 1 file\nBad line encountered: 0,C:\\TEMP\\\n");
}

TEST_P(RecordLoop, BareFormatPassesEveryRecordThrough) {
    LoopRun run("a,b,c\r\n\nlast");
    run.go({3, true}, GetParam());
    EXPECT_EQ(run.out.sink.bytes, "a,b,c\n\nlast\n");
    EXPECT_EQ(run.err.sink.bytes, "");
}

TEST_P(RecordLoop, BadLineIsQuotedUpToItsFirstNul) {
    LoopRun run(std::string("ab\0,c,\nx\0\n", 10));
    run.go({0, false}, GetParam());
    EXPECT_EQ(run.out.sink.bytes, "");
    EXPECT_EQ(run.err.sink.bytes, "Bad line encountered: abBad line encountered: x");
}

// Each kind of line after each other kind, wherever the reads and the output
// blocks end against them (reads of 100 and of 4096 bytes, output blocks of
// 256), gives the same lines and messages as each alone, with messages
// gathered in blocks or written out at every call.
TEST_P(RecordLoop, EveryKindOfLineAfterEveryOther) {
    const std::string filler(500, 'c');
    const struct {
        std::string input, out, err;
    } kinds[] = {
        {"1,p\\,f,x\r\n", "p\\f\n", ""},
        {"2, p2 ,  f2,\n", "p2 f2\n", ""},
        {"bad\r\n", "", "Bad line encountered: bad\n"},
        // The longest line that is one record, and one a character longer.
        {"3,p3,f3," + filler + "\n", "p3f3\n", ""},
        {"3,p3,f3,c" + filler + "\n", "p3f3\n", "Bad line encountered: \n"},
        {"4,p\0,f,\n"s, "", "Bad line encountered: 4,p"},
        {"5,p5,f5\r,\r\n", "p5f5\r\n", ""},
        {"6,\r\n", "", "Bad line encountered: 6,\n"},
        {"7,p7,f7\r\n", "", "Bad line encountered: 7,p7,f7\n"},
    };
    for (const auto& first : kinds) {
        for (const auto& second : kinds) {
            std::string input, out, err;
            for (int i = 0; i < 30; ++i) {
                input += first.input + second.input;
                out += first.out + second.out;
                err += first.err + second.err;
            }
            for (const Flush messages : {Flush::at_block_end, Flush::every_call}) {
                for (std::size_t chunk : {100u, 4096u}) {
                    LoopRun run(input, messages);
                    run.source.stream.chunk = chunk;
                    run.go({1, false}, GetParam());
                    EXPECT_EQ(run.out.sink.bytes, out) << first.input << " then " << second.input;
                    EXPECT_EQ(run.err.sink.bytes, err) << first.input << " then " << second.input;
                }
            }
        }
    }
}

TEST_P(RecordLoop, StopsReadingOnceOutputHasFailed) {
    std::string input;
    for (int i = 0; i < 10000; ++i)
        input += "p,f,\n";
    LoopRun run(input);
    run.out.sink.room = 0;
    run.out.sink.error = EIO;
    run.go({0, false}, GetParam());
    EXPECT_EQ(run.out.writer.error(), EIO);
    // The first full block failed; the loop stopped within the next read.
    EXPECT_LT(run.source.stream.offset, 1000);
}

} // namespace
