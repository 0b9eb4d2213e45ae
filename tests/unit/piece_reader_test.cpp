// One piece of a file read as records: where it starts and ends, against a
// plain statement of the rule, and how its reading ends.
#include "pieces/piece_reader.h"

#include "support/listing.h"
#include "support/memory_input.h"
#include "support/model.h"
#include "support/read_records.h"
#include "support/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <numeric>
#include <string>
#include <vector>

namespace {

SplitFile split_of(MemoryFile& file, std::size_t piece_bytes, std::size_t read_bytes,
                   std::int64_t start = 0) {
    return {.read_at = read_memory_at,
            .size_now = memory_file_size,
            .file = &file,
            .start = start,
            .size = static_cast<std::int64_t>(file.data.size()),
            .piece_bytes = piece_bytes,
            .read_bytes = read_bytes,
            .read_alignment = stripe_bytes};
}

// The rule, plainly: the split points lie piece_bytes apart from the
// multiple of the alignment at or before the start; piece k runs from the
// first line start at or after its split point (the first piece, from the
// start) to the first line start at or after the next split point (the
// last, to the end).  A line starts just past a line feed.
std::string piece_bytes_by_rule(std::string_view data, const SplitFile& split, std::size_t k) {
    auto line_start_at_or_after = [&](std::size_t at) {
        if (at >= data.size())
            return data.size();
        if (data[at - 1] == '\n')
            return at;
        const std::size_t line_feed = data.find('\n', at);
        return line_feed == std::string_view::npos ? data.size() : line_feed + 1;
    };
    const auto start = static_cast<std::size_t>(split.start);
    const std::size_t origin = start - start % split.read_alignment;
    const std::size_t begin =
        k == 0 ? start : line_start_at_or_after(origin + k * split.piece_bytes);
    const std::size_t end = k + 1 == piece_count(split)
                                ? data.size()
                                : line_start_at_or_after(origin + (k + 1) * split.piece_bytes);
    return std::string(data.substr(begin, end > begin ? end - begin : 0));
}

std::vector<std::string> records_of(const std::string& bytes) {
    std::vector<std::string> records = model_records(model_fold(bytes));
    for (std::string& record : records)
        record = record.substr(0, record.find('\0'));
    return records;
}

std::vector<std::string> piece_records(const SplitFile& split, std::size_t k) {
    std::vector<char> buffer(reader_buffer_bytes(split.read_bytes, split.read_alignment));
    EmptyPieces empty;
    PieceLeads no_leads(nullptr, 0, 0);
    PieceReader reader(split, k, empty, no_leads, buffer.data(), buffer.size());
    return read_records(reader);
}

// Lines whose line feeds fall just before, at and just after the split
// points, a line across a whole piece, and no line feed at the end; with
// pieces of one and two pass reads, from the file's start and from within.
TEST(PieceReader, PiecesStartAndEndWhereTheRuleSays) {
    const std::string x63(63, 'x'), x64(64, 'x'), x200(200, 'y');
    const std::vector<std::string> inputs = {
        x63 + "\n" + x63 + "\n" + x63 + "\n",         // line feeds at 63, 127, 191
        x64 + "\n" + x63 + "\nab\n" + x63 + "\n",     // at 64, 128, 131
        "a\n" + x200 + "\nb\n" + x64 + "\r\nlast",    // a line across pieces; no final line feed
        std::string(300, 'z') + "\n" + x63 + "\n",    // pieces with no line start of their own
        "\n\n\n" + x64 + "\n\n" + x64 + x64 + "\n\n", // empty lines at the edges
    };
    for (const std::string& input : inputs) {
        MemoryFile file(input);
        for (const std::size_t piece_bytes : {64u, 128u}) {
            for (const std::int64_t start : {0, 1, 64}) {
                const SplitFile split = split_of(file, piece_bytes, 64, start);
                std::vector<std::string> all;
                for (std::size_t k = 0; k < piece_count(split); ++k) {
                    const std::string bytes = piece_bytes_by_rule(input, split, k);
                    const std::vector<std::string> got = piece_records(split, k);
                    EXPECT_EQ(got, records_of(bytes))
                        << "piece " << k << " of " << cpp_literal(input) << ", pieces of "
                        << piece_bytes << " from " << start;
                    all.insert(all.end(), got.begin(), got.end());
                }
                // The pieces together are the records of one pass.
                EXPECT_EQ(all, records_of(input.substr(static_cast<std::size_t>(start))));
            }
        }
    }
}

// A piece with no line start between its split point and the next is
// empty: it reads the byte before its split point and no further than the
// next split point, and not at all once the reader of the piece before it
// has read past it.
TEST(PieceReader, EmptyPieceReadsNoFurtherThanTheNextSplitPoint) {
    const std::string input = "a\n" + std::string(2000, 'x') + "\nb\n";
    MemoryFile file(input);
    const SplitFile split = split_of(file, 128, 64);
    const std::size_t last_empty = 2001 / 128 - 1; // its next split point is before the line feed
    std::vector<char> buffer(reader_buffer_bytes(split.read_bytes, split.read_alignment));
    PieceLeads no_leads(nullptr, 0, 0);
    for (std::size_t k = 1; k <= last_empty; ++k) {
        EmptyPieces empty;
        file.bytes_read = 0;
        PieceReader reader(split, k, empty, no_leads, buffer.data(), buffer.size());
        EXPECT_TRUE(read_records(reader).empty()) << "piece " << k;
        EXPECT_LE(file.bytes_read, split.piece_bytes + split.read_alignment) << "piece " << k;
        const PieceEnd end = reader.end();
        EXPECT_FALSE(end.ends_run);
        EXPECT_EQ(end.offset, split_point(split, k + 1)) << "piece " << k;
    }
    // Piece 0 reads the long line to its end and tells the others.
    EmptyPieces empty;
    {
        PieceReader first(split, 0, empty, no_leads, buffer.data(), buffer.size());
        EXPECT_EQ(read_records(first).size(), 1 + (2001 + max_record_chars - 1) / max_record_chars);
    }
    for (std::size_t k = 1; k <= last_empty; ++k) {
        EXPECT_TRUE(empty.holds(k)) << "piece " << k;
        file.bytes_read = 0;
        PieceReader reader(split, k, empty, no_leads, buffer.data(), buffer.size());
        EXPECT_TRUE(read_records(reader).empty()) << "piece " << k;
        EXPECT_EQ(file.bytes_read, 0u) << "piece " << k;
        EXPECT_EQ(reader.end().offset, split_point(split, k + 1)) << "piece " << k;
    }
    EXPECT_FALSE(empty.holds(0));
    EXPECT_FALSE(empty.holds(last_empty + 1)); // holds the line feed
}

// A lead is read from the file once, by whichever of its two readers comes
// first: read one after another, from the last piece to the first (each
// piece's own reader keeps its lead for the reader before) and from the
// first to the last (the reader before tells each piece where its lead
// ends, and keeps what it read past it), the pieces hold what they hold
// with nothing shared, and the file is read once, besides the byte before
// a split point.
TEST(PieceReader, ALeadIsReadOnceByWhicheverReaderComesFirst) {
    constexpr std::size_t piece_bytes = 512;
    for (const NamedShape& shape : every_shape) {
        const std::string input = shaped_input(shape.shape, 12 * piece_bytes, piece_bytes);
        MemoryFile file(input);
        const SplitFile split = split_of(file, piece_bytes, 256);
        const auto pieces = static_cast<std::size_t>(piece_count(split));
        std::vector<std::vector<std::string>> alone;
        for (std::size_t k = 0; k < pieces; ++k)
            alone.push_back(piece_records(split, k));
        for (const bool last_first : {true, false}) {
            std::vector<std::size_t> order(pieces);
            std::iota(order.begin(), order.end(), 0);
            if (last_first)
                std::reverse(order.begin(), order.end());
            std::vector<char> places(PieceLeads::max_places * piece_bytes);
            PieceLeads leads(places.data(), PieceLeads::max_places, piece_bytes);
            EmptyPieces empty;
            std::vector<char> buffer(reader_buffer_bytes(split.read_bytes, split.read_alignment));
            file.bytes_read = 0;
            for (const std::size_t k : order) {
                PieceReader reader(split, k, empty, leads, buffer.data(), buffer.size());
                EXPECT_EQ(read_records(reader), alone[k])
                    << shape.name << ", piece " << k << (last_first ? ", last first" : "");
            }
            // An alignment's worth for the byte before a split point: read
            // by every piece last to first, and first to last only where
            // the reader before ends at the split point (besides one).
            std::size_t before_split_reads = pieces;
            if (!last_first) {
                before_split_reads = 1;
                for (std::size_t k = 1; k < pieces; ++k)
                    before_split_reads += input[k * piece_bytes - 1] == '\n';
            }
            EXPECT_LE(file.bytes_read, input.size() + before_split_reads * split.read_alignment)
                << shape.name << (last_first ? ", last first" : ", first first");
        }
    }
}

// A lead the reader before comes to first is read ahead and told before
// that reader cuts it: the piece's own reader starts while the reader
// before has cut nothing of it, and both read what they read with nothing
// shared.  (Told only once it is cut, the piece's own reader would wait
// until the reader before had read the whole line.)
TEST(PieceReader, ALeadReadAheadIsToldBeforeItIsCut) {
    constexpr std::size_t piece_bytes = 8192;
    const std::string input =
        shaped_input(Shape::lf_two_before_split, 4 * piece_bytes, piece_bytes);
    MemoryFile file(input);
    const SplitFile split = split_of(file, piece_bytes, 256);
    std::vector<char> places(PieceLeads::max_places * piece_bytes);
    PieceLeads leads(places.data(), PieceLeads::max_places, piece_bytes);
    EmptyPieces empty;
    std::vector<char> before_buffer(reader_buffer_bytes(split.read_bytes, split.read_alignment));
    std::vector<char> own_buffer(before_buffer.size());
    PieceReader before(split, 1, empty, leads, before_buffer.data(), before_buffer.size());
    // The reader before cuts its first record: its first line runs past
    // piece 2's split point, into piece 2's lead.
    std::vector<std::string> records_before;
    for (RecordRegion region; records_before.empty();) {
        ASSERT_TRUE(before.next_region(region));
        RecordCursor cursor(region);
        if (Record record; cursor.next(record))
            records_before.push_back(std::string(record.text.view()) +
                                     (record.line_end_before_nul ? "\n" : ""));
        before.consume(cursor.consumed());
    }
    auto own = std::async(std::launch::async, [&] {
        PieceReader reader(split, 2, empty, leads, own_buffer.data(), own_buffer.size());
        return read_records(reader);
    });
    const bool started = own.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(started) << "piece 2's reader waited for the reader before to cut its lead";
    const std::vector<std::string> rest = read_records(before);
    records_before.insert(records_before.end(), rest.begin(), rest.end());
    EXPECT_EQ(records_before, piece_records(split, 1));
    EXPECT_EQ(own.get(), piece_records(split, 2));
}

// Where each way of ending leaves the offset: after a Ctrl-Z, past the pass
// read that held it; after a failed read, at the start of its pass read;
// else where the reads reached.
TEST(PieceReader, EndSaysWhereOnePassLeavesTheOffset) {
    const std::string input = listing(17);
    const auto size = static_cast<std::int64_t>(input.size());
    // The last byte of piece 1: its line crosses the split point at 256.
    const auto past_split = static_cast<std::int64_t>(input.find('\n', 256));
    const struct {
        const char* name;
        std::int64_t ctrl_z_at, fail_at;
        std::size_t piece;
        PieceEnd want;
    } cases[] = {
        {"to_the_end", -1, -1, 4, {false, 0, size}},
        {"ctrl_z", 200, -1, 1, {true, 0, 256}},
        {"ctrl_z_past_the_split_point", past_split - 1, -1, 1, {true, 0, 320}},
        {"read_fails", -1, 300, 2, {true, 5, 256}},
        {"read_fails_past_the_split_point", -1, past_split, 1, {true, 5, 256}},
    };
    for (const auto& c : cases) {
        std::string bytes = input;
        if (c.ctrl_z_at >= 0)
            bytes[static_cast<std::size_t>(c.ctrl_z_at)] = '\x1A';
        MemoryFile file(bytes, c.fail_at);
        const SplitFile split = split_of(file, 128, 64);
        ASSERT_EQ(piece_count(split), 5u);
        std::vector<char> buffer(reader_buffer_bytes(split.read_bytes, split.read_alignment));
        EmptyPieces empty;
        PieceLeads no_leads(nullptr, 0, 0);
        PieceReader reader(split, c.piece, empty, no_leads, buffer.data(), buffer.size());
        read_records(reader);
        const PieceEnd end = reader.end();
        EXPECT_EQ(end.ends_run, c.want.ends_run) << c.name;
        EXPECT_EQ(end.read_error, c.want.read_error) << c.name;
        EXPECT_EQ(end.offset, c.want.offset) << c.name;
    }
}

} // namespace
