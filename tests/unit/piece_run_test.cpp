// The record loop over a file cut in pieces, with tiny pieces and reads and
// several workers, against one record loop over the whole file and against
// the model: the same lines, messages, read error and offset.
#include "pieces/piece_run.h"
#include "streams/aligned_read.h"

#include "support/listing.h"
#include "support/memory_input.h"
#include "support/model.h"
#include "support/shapes.h"
#include "support/sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

struct Outcome {
    std::string out, err;
    int read_error = 0;
    std::int64_t offset = 0;
    int write_error = 0;
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.out == b.out && a.err == b.err && a.read_error == b.read_error &&
           a.offset == b.offset && a.write_error == b.write_error;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "out " << cpp_literal(o.out) << "\nerr " << cpp_literal(o.err) << "\nread error "
              << o.read_error << ", offset " << o.offset << ", write error " << o.write_error;
}

struct PieceSetup {
    std::size_t piece_bytes;
    std::size_t workers;
    std::size_t block_bytes; // each worker's output and message blocks
    std::size_t read_bytes = 64;
    std::size_t alignment = stripe_bytes; // the smallest the reader takes
    bool shares_leads = false;            // as from a file opened for direct access
};

// The shared writers, as the standard streams are: blocks of 256 bytes.
struct Shared {
    explicit Shared(LineBreak line_break) : out(256, line_break), err(256, line_break) {}

    Outcome finish(int read_error, std::int64_t offset) {
        return {out.flushed(), err.flushed(), read_error, offset, out.writer.error()};
    }

    Captured out, err;
};

// One record loop over the whole file from `start`, in reads of read_bytes
// that land aligned in the file, as standard input's do.
Outcome one_pass(MemoryFile& file, std::int64_t start, const RunOptions& options,
                 std::size_t read_bytes, LineBreak line_break = LineBreak::lf) {
    MemoryStream stream{&file, start};
    FileStream from_file{read_memory,   &stream,        read_memory_at, &file,
                         memory_offset, move_memory_to, stripe_bytes};
    std::vector<char> buffer(reader_buffer_bytes(read_bytes, stripe_bytes));
    RecordReader reader(read_file_stream, &from_file, true, buffer.data(), buffer.size(),
                        stripe_bytes);
    Shared shared(line_break);
    run_record_loop(options, reader, shared.out.writer, shared.err.writer);
    return shared.finish(reader.read_error(), stream.offset);
}

PieceEnd run_pieces(Shared& shared, MemoryFile& file, std::int64_t start, const RunOptions& options,
                    const PieceSetup& setup, Kernels kernels = {}, std::int64_t size_seen = -1) {
    const SplitFile split{.read_at = read_memory_at,
                          .size_now = memory_file_size,
                          .file = &file,
                          .start = start,
                          .size = size_seen >= 0 ? size_seen
                                                 : static_cast<std::int64_t>(file.data.size()),
                          .piece_bytes = setup.piece_bytes,
                          .workers = setup.workers,
                          .read_bytes = setup.read_bytes,
                          .read_alignment = setup.alignment,
                          .spool_output_bytes = setup.block_bytes,
                          .spool_message_bytes = setup.block_bytes,
                          .shares_leads = setup.shares_leads};
    PieceEnd end;
    EXPECT_TRUE(run_in_pieces(options, split, shared.out.writer, shared.err.writer, end, kernels));
    return end;
}

Outcome in_pieces(MemoryFile& file, std::int64_t start, const RunOptions& options,
                  const PieceSetup& setup, LineBreak line_break = LineBreak::lf,
                  Kernels kernels = {}, std::int64_t size_seen = -1) {
    Shared shared(line_break);
    const PieceEnd end = run_pieces(shared, file, start, options, setup, kernels, size_seen);
    return shared.finish(end.read_error, end.offset);
}

const PieceSetup setups[] = {
    {64, 1, 100},
    {64, 2, 100},
    {64, 2, 100, 64, stripe_bytes, true},
    {64, 3, 1000},
    {128, 2, 40},
    {192, 5, 300},
    {192, 5, 300, 64, stripe_bytes, true},
    {128, 2, 5000, 128},
    {256, 3, 700, 256},
    {256, 3, 700, 256, stripe_bytes, true},
};

std::string describe(const PieceSetup& s) {
    return "pieces of " + std::to_string(s.piece_bytes) + ", " + std::to_string(s.workers) +
           " workers, blocks of " + std::to_string(s.block_bytes) + ", reads of " +
           std::to_string(s.read_bytes) + (s.shares_leads ? ", leads shared" : "");
}

// Every kind of record, from the record loop's table and the reader's
// edges, at every place against the piece edges: after a first line of
// every length up to two pieces and more.
TEST(PieceRun, EveryKindOfRecordAtEveryPieceEdge) {
    const std::string long_line(3000, 'x');
    const std::string kinds[] = {
        "1,p\\,f,x\r\n",
        "2, p2 ,  f2,\n",
        "bad\r\n",
        "\n",
        "\r\n",
        "3,p3,f3," + std::string(500, 'c') + "\n",       // 509 characters: one record
        "3,p3,f3,c" + std::string(500, 'c') + "\n",      // one more: two
        "3,p3,f3," + std::string(499, 'c') + "\r\n",     // 509 with CR LF: one record
        "3,p3,f3," + std::string(500, 'c') + "\r\n",     // CR LF past the limit
        "4,p\0,f,\n"s,                                   // a NUL
        "5,\0\0\n\0,q,r,\r\n"s,                          // NULs on two lines
        "6,p6,f6\r,\r\n",                                // a lone CR
        "7,p,f," + long_line + "," + long_line + "\r\n", // a line of many records
        "8,p,f,\x1a,g,h,\n",                             // a Ctrl-Z ends the input
        "9,p,f," + long_line,                            // no line end at the end
    };
    const std::string good = "10,/srv/d/,name.txt,2026\r\n";
    for (const std::string& kind : kinds) {
        for (std::size_t first = 0; first < 400; first += 1 + first / 40) {
            std::string input = std::string(first, '-') + "\n" + kind + good + kind + good + good;
            for (const std::int64_t start : {0, 3}) {
                MemoryFile file{input};
                const RunOptions options{1, false};
                const Outcome expected = one_pass(file, start, options, 64);
                const ModelResult model =
                    model_run(input.substr(static_cast<std::size_t>(start)), 1, false);
                ASSERT_EQ(expected.out, model.out) << cpp_literal(input);
                ASSERT_EQ(expected.err, model.err) << cpp_literal(input);
                for (const PieceSetup& setup : setups) {
                    const Outcome one = setup.read_bytes == 64
                                            ? expected
                                            : one_pass(file, start, options, setup.read_bytes);
                    ASSERT_EQ(in_pieces(file, start, options, setup), one)
                        << describe(setup) << ", from " << start << ": " << cpp_literal(input);
                }
            }
        }
    }
}

// A larger mixed listing under every setup, both kernels, the bare format
// and CR LF line ends written by the shared writers.
TEST(PieceRun, MixedListingUnderEverySetup) {
    std::string input;
    for (int i = 0; i < 400; ++i) {
        input += listing_line(static_cast<std::size_t>(i));
        if (i % 7 == 0)
            input += "bad line\r\n";
        if (i % 50 == 0)
            input += std::string(static_cast<std::size_t>(700 + i), 'w') + "\n\n";
    }
    MemoryFile file{input};
    for (const RunOptions options : {RunOptions{1, false}, RunOptions{0, true}}) {
        for (const LineBreak line_break : {LineBreak::lf, LineBreak::crlf}) {
            for (const PieceSetup& setup : setups) {
                const Outcome expected = one_pass(file, 0, options, setup.read_bytes, line_break);
                for (const Kernels kernels : {Kernels::widest, Kernels::narrow})
                    EXPECT_EQ(in_pieces(file, 0, options, setup, line_break, kernels), expected)
                        << describe(setup);
            }
        }
    }
}

// Line feeds far apart or none at all, or at the split points: what is cut
// is one pass's, and the positional reads stay linear, whatever the shape:
// each byte after the start read at most twice, and hardly more than once
// where the line feeds stand at the split points or the leads are shared;
// besides two alignments a piece (the alignment that holds the byte before
// its split point, and one past the next split point: with pieces of a few
// alignments, a good part of them).
TEST(PieceRun, EveryShapeIsReadLinearly) {
    const PieceSetup shape_setups[] = {{256, 2, 1000, 64},
                                       {512, 4, 600, 128},
                                       {1024, 3, 5000, 256, 256},
                                       {256, 2, 1000, 64, stripe_bytes, true},
                                       {512, 4, 600, 128, stripe_bytes, true},
                                       {1024, 3, 5000, 256, 256, true}};
    for (const NamedShape& shape : every_shape) {
        for (const PieceSetup& setup : shape_setups) {
            const std::string input =
                shaped_input(shape.shape, 40 * setup.piece_bytes, setup.piece_bytes);
            for (const std::int64_t start : {0, 5}) {
                for (const RunOptions options : {RunOptions{1, false}, RunOptions{0, true}}) {
                    MemoryFile file{input};
                    const Outcome expected = one_pass(file, start, options, setup.read_bytes);
                    file.bytes_read = 0;
                    const std::string where = std::string(shape.name) + ", " + describe(setup) +
                                              ", from " + std::to_string(start);
                    ASSERT_EQ(in_pieces(file, start, options, setup), expected) << where;
                    const auto bytes = input.size() - static_cast<std::size_t>(start);
                    const std::size_t pieces = (bytes + setup.piece_bytes - 1) / setup.piece_bytes;
                    EXPECT_LE(static_cast<double>(file.bytes_read),
                              (setup.shares_leads ? most_read_sharing_leads : shape.most_read) *
                                      static_cast<double>(bytes) +
                                  static_cast<double>(2 * setup.alignment * pieces))
                        << where << ": read " << file.bytes_read << " bytes of " << bytes;
                }
            }
        }
    }
}

// The text up to and including its last line feed.
std::string whole_lines(const std::string& text) {
    return text.substr(0, text.rfind('\n') + 1);
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A read that fails, wherever it falls: everything before it written, the
// error, and the offset where the failed read was.  Where reads are one
// alignment long, the same as one pass.  Where they are longer, a read at a
// split point asks for an alignment's worth first: when the rest of that
// pass read fails, the lines of its first alignment were read and are
// written, where one pass writes none of them.
TEST(PieceRun, ReadErrorAtEveryPlace) {
    const std::string input = listing(40, 5);
    MemoryFile sound{input};
    const Outcome whole = one_pass(sound, 0, {0, false}, 64);
    for (std::int64_t fail_at = 0; fail_at < static_cast<std::int64_t>(input.size());
         fail_at += 7) {
        MemoryFile file{input, fail_at};
        for (const PieceSetup& setup : setups) {
            const Outcome expected = one_pass(file, 0, {0, false}, setup.read_bytes);
            ASSERT_EQ(expected.read_error, 5);
            const Outcome got = in_pieces(file, 0, {0, false}, setup);
            const std::string where =
                describe(setup) + ", read failing at " + std::to_string(fail_at);
            if (setup.read_bytes == setup.alignment) {
                ASSERT_EQ(got, expected) << where;
                continue;
            }
            EXPECT_EQ(got.read_error, expected.read_error) << where;
            EXPECT_EQ(got.offset, expected.offset) << where;
            EXPECT_TRUE(starts_with(got.out, whole_lines(expected.out))) << where << "\n" << got;
            EXPECT_TRUE(starts_with(got.err, whole_lines(expected.err))) << where << "\n" << got;
            EXPECT_TRUE(starts_with(whole.out, whole_lines(got.out))) << where << "\n" << got;
            EXPECT_TRUE(starts_with(whole.err, whole_lines(got.err))) << where << "\n" << got;
        }
    }
}

// A file that grows while it is read: everything there when it was looked
// at is cut as one pass cuts it, and the last piece reads on to the end.
TEST(PieceRun, FileThatGrewIsReadToItsEnd) {
    const std::string input = listing(100);
    MemoryFile file{input};
    const Outcome expected = one_pass(file, 0, {0, false}, 64);
    for (const PieceSetup& setup : setups)
        EXPECT_EQ(in_pieces(file, 0, {0, false}, setup, LineBreak::lf, {}, 700), expected)
            << describe(setup);
}

// Positional reads that come back short are not the file's end: what is
// cut, and where the offset is left after a Ctrl-Z, are one pass's.
TEST(PieceRun, ShortReadsAreNotTheEnd) {
    std::string input = listing(300, 4);
    for (const std::size_t ctrl_z_at : {input.size(), std::size_t{5000}, std::size_t{9001}}) {
        std::string bytes = input;
        if (ctrl_z_at < bytes.size())
            bytes[ctrl_z_at] = '\x1A';
        MemoryFile file{bytes};
        const Outcome expected = one_pass(file, 0, {1, false}, 64);
        file.max_read = 7;
        for (const PieceSetup& setup : setups) {
            if (setup.read_bytes != 64)
                continue; // one pass's reads of 64, as `expected`'s
            EXPECT_EQ(in_pieces(file, 0, {1, false}, setup), expected)
                << describe(setup) << ", Ctrl-Z at " << ctrl_z_at;
        }
    }
}

// A file cut shorter after it was looked at: what is there is cut as one
// pass cuts it, and the offset is left no further than its end.
TEST(PieceRun, FileCutShorterLeavesTheOffsetWithinIt) {
    const std::string input = listing(100);
    MemoryFile file{input};
    const Outcome expected = one_pass(file, 0, {0, false}, 64);
    const auto seen = static_cast<std::int64_t>(3 * input.size());
    for (const PieceSetup& setup : setups)
        EXPECT_EQ(in_pieces(file, 0, {0, false}, setup, LineBreak::lf, {}, seen), expected)
            << describe(setup);
}

// Reads land at aligned places of aligned buffers and ask for aligned
// lengths, as a file opened for direct access to its device needs.
TEST(PieceRun, ReadsAreAligned) {
    const std::string input = listing(3000);
    MemoryFile file{input};
    in_pieces(file, 0, {0, false}, {4096, 2, 1000, 4096, 4096});
    EXPECT_GE(file.read_alignment, 4096u);
}

// A failed write stops every worker: what is written is the start of what
// one pass writes, the error is kept, and the run ends.
TEST(PieceRun, WriteErrorStopsTheRun) {
    const std::string input = listing(2000, 3);
    MemoryFile file{input};
    const Outcome whole = one_pass(file, 0, {0, false}, 64);
    for (const PieceSetup& setup : setups) {
        for (const std::size_t fails_after : {0u, 1000u, 5000u}) {
            Shared shared(LineBreak::lf);
            shared.out.sink.room = fails_after;
            shared.out.sink.error = EIO;
            run_pieces(shared, file, 0, {0, false}, setup);
            shared.out.writer.flush();
            EXPECT_EQ(shared.out.writer.error(), EIO) << describe(setup);
            EXPECT_EQ(whole.out.substr(0, shared.out.sink.bytes.size()), shared.out.sink.bytes)
                << describe(setup);
            EXPECT_LE(shared.out.sink.bytes.size(), fails_after);
            EXPECT_EQ(whole.err.substr(0, shared.err.sink.bytes.size()), shared.err.sink.bytes)
                << describe(setup);
        }
    }
}

} // namespace
