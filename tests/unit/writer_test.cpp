// The writer over a sink that records every write: what reaches the sink,
// in which pieces, and what happens when a write fails.
#include "streams/writer.h"

#include "streams/kernels.h"

#include "support/padded_string.h"
#include "support/sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

namespace {

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

struct Setup {
    std::size_t capacity;
    LineBreak line_break;
    Flush flush;
};

// A run of mixed calls, padded lines and plain texts, some longer than the
// block, some with line feeds inside, through every block size from tiny to
// larger than the whole: the sink gets exactly the texts, translated.
TEST(Writer, WritesExactlyTheTextsInEverySetup) {
    std::mt19937 rng(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        std::string text(rng() % 3 == 0 ? rng() % 300 : rng() % 20, 'x');
        for (char& c : text)
            c = "ab,\n\r "[rng() % 6];
        texts.push_back(text);
    }
    for (std::size_t capacity : {1u, 2u, 3u, 7u, 64u, 129u, 200u, 4096u, 1u << 16}) {
        for (LineBreak line_break : {LineBreak::lf, LineBreak::crlf}) {
            for (Flush flush : {Flush::at_block_end, Flush::every_call}) {
                SCOPED_TRACE("block " + std::to_string(capacity) +
                             (line_break == LineBreak::crlf ? ", CR LF" : ", LF") +
                             (flush == Flush::every_call ? ", every call" : ""));
                Sink sink;
                std::vector<char> block(capacity);
                Writer w(write_to_sink, &sink, block.data(), block.size(), line_break, flush);
                std::string expected;
                for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
                    if (i % 4 == 0) {
                        const PaddedString a(texts[i], '\n'), b(texts[i + 1], '\n');
                        w.write_line(a.text(), b.text());
                        expected += texts[i] + texts[i + 1] + "\n";
                    } else {
                        w.write(texts[i], texts[i + 1], "!");
                        expected += texts[i] + texts[i + 1] + "!";
                    }
                    if (flush == Flush::every_call) {
                        ASSERT_EQ(sink.bytes,
                                  line_break == LineBreak::crlf ? crlf(expected) : expected);
                    }
                }
                w.flush();
                EXPECT_EQ(sink.bytes, line_break == LineBreak::crlf ? crlf(expected) : expected);
                EXPECT_EQ(w.error(), 0);
            }
        }
    }
}

TEST(Writer, GathersUntilTheBlockIsFull) {
    Sink sink;
    char block[10];
    Writer w(write_to_sink, &sink, block, sizeof block, LineBreak::lf, Flush::at_block_end);
    w.write("abcd");
    w.write("efgh");
    EXPECT_EQ(sink.writes.size(), 0u);
    w.write("ijk"); // does not fit: the first eight go out, these wait
    EXPECT_EQ(sink.writes, (std::vector<std::size_t>{8}));
    w.write(std::string(25, 'z')); // longer than a block: written as it is
    EXPECT_EQ(sink.writes, (std::vector<std::size_t>{8, 3, 25}));
    w.flush();
    w.flush();
    EXPECT_EQ(sink.writes, (std::vector<std::size_t>{8, 3, 25}));
    EXPECT_EQ(sink.bytes, "abcdefghijk" + std::string(25, 'z'));
}

TEST(Writer, LineFeedAtBlockEndBecomesWholeCrLf) {
    // "abc\n" in a block of 4: the CR LF does not fit behind "abc", so the
    // block goes out first and the pair follows whole.
    Sink sink;
    char block[4];
    Writer w(write_to_sink, &sink, block, sizeof block, LineBreak::crlf, Flush::at_block_end);
    w.write("abc\n", "d\ne");
    w.flush();
    EXPECT_EQ(sink.bytes, "abc\r\nd\r\ne");
    for (std::size_t size : sink.writes)
        EXPECT_LE(size, 4u);
}

TEST(Writer, EveryCallModeWritesEachCallOnce) {
    Sink sink;
    char block[64];
    Writer w(write_to_sink, &sink, block, sizeof block, LineBreak::lf, Flush::every_call);
    w.write("Skipping ", "1", " Fields\n");
    const PaddedString path("C:\\"), name("A.TXT");
    w.write_line(path.text(), name.text());
    EXPECT_EQ(sink.writes, (std::vector<std::size_t>{18, 9}));
    EXPECT_EQ(sink.bytes, "Skipping 1 Fields\nC:\\A.TXT\n");
}

// Padded texts copied into the block in steps write past their own end,
// never past the block's: the bytes behind the block stay as they were,
// whatever room is left when they come, with a line end and without one,
// and for empty texts too, with the plain copy and the wide kernels' one.
TEST(Writer, PaddedCopiesStayWithinTheBlock) {
    const PaddedString path(std::string(40, 'p'), '\n'), name("A.TXT", '\n'), empty("", '\n');
    const struct {
        const PaddedString& head;
        const PaddedString& body;
        bool line_break;
        std::string written;
    } cases[] = {
        {path, name, true, std::string(40, 'p') + "A.TXT\n"},
        {path, name, false, std::string(40, 'p') + "A.TXT"},
        {empty, empty, true, "\n"},
        {empty, empty, false, ""},
        {empty, name, false, "A.TXT"},
    };
    for (const auto& pc : cases) {
        for (std::size_t capacity : {1u, 46u, 64u, 110u, 111u, 112u, 200u}) {
            for (std::size_t used_before = 0; used_before <= capacity; ++used_before) {
                SCOPED_TRACE("block " + std::to_string(capacity) + ", used " +
                             std::to_string(used_before) + ", writing " + pc.written);
                Sink sink;
                std::vector<char> memory(capacity + 128, 'g');
                Writer w(write_to_sink, &sink, memory.data(), capacity, LineBreak::lf,
                         Flush::at_block_end);
                const std::string before(used_before, 'u');
                w.write(before);
                EXPECT_TRUE(w.write_padded(pc.head.text(), pc.body.text(), pc.line_break));
                // The same with the wide kernels' copy, where the processor has them.
                if (cpu_has_wide_kernels()) {
                    EXPECT_TRUE(
                        w.write_padded<WideSearch>(pc.head.text(), pc.body.text(), pc.line_break));
                }
                ASSERT_EQ(std::string(memory.data() + capacity, 128), std::string(128, 'g'));
                w.flush();
                EXPECT_EQ(sink.bytes, before + pc.written +
                                          (cpu_has_wide_kernels() ? pc.written : std::string()));
            }
        }
    }
}

// A fill holds the writer's place while it copies lines, across block ends
// and into a writer that writes every call at once, and gives it back: what
// the writer writes afterwards follows the fill's lines.
TEST(Writer, FillGivesTheWritersPlaceBack) {
    for (const Flush flush : {Flush::at_block_end, Flush::every_call}) {
        Sink sink;
        char block[100];
        Writer w(write_to_sink, &sink, block, sizeof block, LineBreak::lf, flush);
        const PaddedString path("p/"), name("name.txt");
        std::string want;
        {
            Writer::Fill fill(w);
            for (int i = 0; i < 30; ++i) {
                EXPECT_TRUE(fill.write_line(path.text(), name.text()));
                want += "p/name.txt\n";
            }
        }
        w.write("after\n");
        w.flush();
        EXPECT_EQ(sink.bytes, want + "after\n");
    }
}

// Lines through a fill, with a line end and without, and lines of one text,
// across block ends: a line that fits is copied into the block, one that
// meets the block's end goes through the writer's own write, and both give
// the same bytes, with LF and CR LF line ends, with the plain copy and the
// wide kernels' one.
TEST(Writer, LinesAcrossBlockEndsAreTheSameBytes) {
    std::mt19937 rng(11);
    struct Line {
        std::string head, body;
        bool line_break;
        bool one_text; // written alone (write_line of one text): no body
    };
    std::vector<Line> lines;
    for (int i = 0; i < 400; ++i) {
        auto text = [&] { return std::string(rng() % 70, "ab,c "[rng() % 5]); };
        const bool one_text = rng() % 4 == 0;
        lines.push_back({text(), one_text ? "" : text(), one_text || rng() % 3 != 0, one_text});
    }
    std::string expected;
    for (const Line& line : lines)
        expected += line.head + line.body + (line.line_break ? "\n" : "");
    for (const std::size_t capacity : {100u, 128u, 150u, 257u, 1000u}) {
        for (const LineBreak line_break : {LineBreak::lf, LineBreak::crlf}) {
            for (const bool wide : {false, true}) {
                if (wide && !cpu_has_wide_kernels())
                    continue;
                SCOPED_TRACE("block " + std::to_string(capacity) +
                             (line_break == LineBreak::crlf ? ", CR LF" : ", LF") +
                             (wide ? ", wide copy" : ""));
                Sink sink;
                std::vector<char> block(capacity);
                Writer w(write_to_sink, &sink, block.data(), block.size(), line_break,
                         Flush::at_block_end);
                {
                    Writer::Fill fill(w);
                    for (const Line& line : lines) {
                        const PaddedString head(line.head, '\n'), body(line.body, '\n');
                        const bool written =
                            line.one_text ? (wide ? fill.write_line<WideSearch>(head.text())
                                                  : fill.write_line(head.text()))
                            : wide        ? fill.write_padded<WideSearch>(head.text(), body.text(),
                                                                   line.line_break)
                                   : fill.write_padded(head.text(), body.text(), line.line_break);
                        ASSERT_TRUE(written);
                    }
                }
                w.flush();
                EXPECT_EQ(sink.bytes, line_break == LineBreak::crlf ? crlf(expected) : expected);
                EXPECT_GT(sink.writes.size(), expected.size() / capacity);
            }
        }
    }
}

// write_line says whether the writer is still without an error: true until
// a write fails, false from the line whose write failed on.
TEST(Writer, WriteLineSaysWhenAnErrorIsKept) {
    for (Flush flush : {Flush::at_block_end, Flush::every_call}) {
        Sink sink;
        sink.room = 20;
        char block[32];
        Writer w(write_to_sink, &sink, block, sizeof block, LineBreak::lf, flush);
        const PaddedString path("path"), name("name");
        std::size_t lines = 0;
        while (w.write_line(path.text(), name.text()))
            ++lines;
        EXPECT_EQ(w.error(), ENOSPC);
        // Lines of 9 bytes: the third passes the failing 20th byte.
        EXPECT_EQ(lines, flush == Flush::every_call ? 2u : 3u);
        EXPECT_FALSE(w.write_line(path.text(), name.text()));
    }
}

TEST(Writer, FirstFailedWriteIsKeptAndNothingMoreIsWritten) {
    for (std::size_t capacity : {4u, 16u, 4096u}) {
        Sink sink;
        sink.room = 10;
        std::vector<char> block(capacity);
        Writer w(write_to_sink, &sink, block.data(), block.size(), LineBreak::lf,
                 Flush::at_block_end);
        for (int i = 0; i < 20; ++i)
            w.write("line\n");
        w.flush();
        EXPECT_EQ(w.error(), ENOSPC) << "block " << capacity;
        const std::size_t attempts = sink.writes.size();
        w.write(std::string(5000, 'x'));
        w.flush();
        EXPECT_EQ(sink.writes.size(), attempts) << "block " << capacity;
        EXPECT_EQ(w.error(), ENOSPC);
        EXPECT_EQ(sink.bytes, "line\nline\n");
    }
}

} // namespace
