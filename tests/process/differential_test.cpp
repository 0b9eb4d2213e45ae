// Random inputs full of commas, spaces, CR, LF, NUL and Ctrl-Z, through the
// tool and through the plain model; the two must agree byte for byte.
//   CATPATH_DIFF_START=N  another random-number start value (default fixed)
//   CATPATH_DIFF_CASES=N  how many inputs (default 1500; 400 on Windows and other
//                         architectures, where starting a process under wine or
//                         qemu takes a tenth of a second)
#include "pieces/piece_run.h"
#include "streams/reader.h"

#include "support/memory_input.h"
#include "support/model.h"
#include "support/read_records.h"
#include "support/reader_buffer.h"
#include "support/run_process.h"
#include "support/sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

#if defined(_WIN32) || defined(CATPATH_LAUNCHER)
constexpr std::uint64_t default_cases = 400;
#else
constexpr std::uint64_t default_cases = 1500;
#endif

std::uint64_t setting(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

using Random = std::mt19937_64;

std::size_t pick(Random& rng, std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(rng);
}

const std::string common_chars = ",,,,,,    \t\"\"abcXYZ019\\/.:~";

// A character of any kind: mostly the common ones, now and then a Ctrl-Z, a
// NUL, a CR, a line feed or a byte past ASCII.
char random_char(Random& rng) {
    const std::size_t roll = pick(rng, 1000);
    if (roll < 2)
        return '\x1A';
    if (roll < 10)
        return '\0';
    if (roll < 30)
        return '\r';
    if (roll < 40)
        return '\n';
    if (roll < 80)
        return static_cast<char>(128 + pick(rng, 128));
    return common_chars[pick(rng, common_chars.size())];
}

// Line lengths gather around the edges that matter: the old value buffers
// (127, 255), the record limit (509, with or without CR LF) and two records;
// or spread from short to more than two records.
std::size_t random_length(Random& rng) {
    static const std::size_t centres[] = {127, 255, 508, 509, 510, 511, 1018, 1019, 1020};
    switch (pick(rng, 3)) {
    case 0:
        return pick(rng, 40);
    case 1:
        return 400 + pick(rng, 701);
    default:
        return centres[pick(rng, std::size(centres))] - 3 + pick(rng, 7);
    }
}

// One line's text, of one of four kinds: any characters; the common ones
// only, so that nothing but the record limit cuts it; common ones with lone
// CRs between, a line feed nowhere; common ones up to just before the
// 509th character, so that a CR LF after it falls across the limit.
std::string random_text(Random& rng) {
    std::string text;
    switch (pick(rng, 4)) {
    case 0:
        for (std::size_t n = random_length(rng); text.size() < n;)
            text += random_char(rng);
        break;
    case 1:
        for (std::size_t n = random_length(rng); text.size() < n;)
            text += common_chars[pick(rng, common_chars.size())];
        break;
    case 2:
        for (std::size_t n = 300 + pick(rng, 800); text.size() < n;)
            text += pick(rng, 60) == 0 ? '\r' : common_chars[pick(rng, common_chars.size())];
        break;
    default:
        for (std::size_t n = 505 + pick(rng, 8); text.size() < n;)
            text += common_chars[pick(rng, common_chars.size())];
        text += "\r";
        break;
    }
    return text;
}

std::string random_input(Random& rng) {
    std::string input;
    const std::size_t lines = 1 + pick(rng, 8);
    for (std::size_t i = 0; i < lines; ++i) {
        input += random_text(rng);
        const std::size_t end = pick(rng, 20);
        if (i + 1 == lines && end < 3)
            break; // no line end on the last line
        input += end < 12 ? "\n" : end < 19 ? "\r\n" : "\r";
    }
    return input;
}

std::int32_t random_skip(Random& rng) {
    static const std::int32_t counts[] = {0, 0, 1, 1, 2, 3, 5, 9, -1, -2147483647 - 1, 2147483647};
    return counts[pick(rng, std::size(counts))];
}

struct Trial {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
};

// The model's results for `input` under the given switches.
Trial expect(std::int32_t skip, bool bare, std::vector<std::string> args, std::string input) {
    Trial t{std::move(args), std::move(input), "", ""};
    t.err = "Skipping " + std::to_string(skip) + " Fields\n";
    if (bare)
        t.err += "Bare Format Enabled\n";
    const ModelResult expected = model_run(t.input, skip, bare);
    t.out = expected.out;
    t.err += expected.err;
    return t;
}

Trial random_trial(Random& rng, std::int32_t& skip, bool& bare) {
    skip = random_skip(rng);
    bare = pick(rng, 4) == 0;
    std::vector<std::string> args{(pick(rng, 2) ? "/S" : "-s") + std::to_string(skip)};
    if (bare)
        args.push_back(pick(rng, 2) ? "/B" : "-b");
    return expect(skip, bare, args, random_input(rng));
}

bool agrees(const Trial& t, Outcome* outcome = nullptr) {
    const Outcome got = run_catpath({t.args, t.input});
    if (outcome)
        *outcome = got;
    return got.out == native_line_breaks(t.out) && got.err == native_line_breaks(t.err) &&
           got.status == 0;
}

// Cuts pieces out of a failing input while it still fails, so that the
// case reported is small enough to read.
Trial shrink(Trial t, std::int32_t skip, bool bare) {
    int budget = 400;
    for (std::size_t piece = t.input.size() / 2; piece > 0 && budget > 0; piece /= 2) {
        for (std::size_t at = 0; at < t.input.size() && budget > 0;) {
            std::string smaller = t.input;
            smaller.erase(at, piece);
            Trial candidate = expect(skip, bare, t.args, smaller);
            --budget;
            if (!agrees(candidate))
                t = candidate;
            else
                at += piece;
        }
    }
    return t;
}

std::string table_row(const Trial& t) {
    std::string args;
    for (const auto& arg : t.args)
        args += (args.empty() ? "\"" : ", \"") + arg + "\"";
    return "{\"found_by_differential_test\", {" + args + "}, " + cpp_literal(t.input) + ", " +
           cpp_literal(t.out) + ", " + cpp_literal(t.err) + "},";
}

TEST(Differential, ToolAgreesWithModel) {
    const std::uint64_t start = setting("CATPATH_DIFF_START", 20261215);
    const std::uint64_t cases = setting("CATPATH_DIFF_CASES", default_cases);
    Random rng(start);
    std::uint64_t failures = 0;
    for (std::uint64_t i = 0; i < cases && failures < 3; ++i) {
        std::int32_t skip = 0;
        bool bare = false;
        const Trial t = random_trial(rng, skip, bare);
        if (agrees(t))
            continue;
        ++failures;
        const Trial small = shrink(t, skip, bare);
        Outcome got;
        agrees(small, &got);
        ADD_FAILURE() << "start " << start << ", case " << i << ": status " << got.status
                      << "\nwanted by the model (row for the process table):\n"
                      << table_row(small) << "\ngot out: " << cpp_literal(got.out)
                      << "\ngot err: " << cpp_literal(got.err);
    }
}

#if !defined(_WIN32) && !defined(CATPATH_LAUNCHER)
// The lines of `text`, each with its line feed; a last one without.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Random reads and writes fail (libfiu): every run either gives the model's
// whole output with status 0, or ends with status 2 (or SIGPIPE, for an
// injected EPIPE) having written only what the model writes first.  A run
// never reports success with less output.
//   CATPATH_FAULT_CASES=N  how many inputs (default 300)
TEST(Differential, InjectedFailuresNeverPassForSuccess) {
    CATPATH_NEED_FIU_RUN();
    const std::uint64_t start = setting("CATPATH_DIFF_START", 20261215);
    const std::uint64_t cases = setting("CATPATH_FAULT_CASES", 300);
    Random rng(start + 2);
    std::uint64_t failed_runs = 0;
    for (std::uint64_t i = 0; i < cases; ++i) {
        std::int32_t skip = 0;
        bool bare = false;
        const Trial t = random_trial(rng, skip, bare);
        Launch launch{t.args, t.input};
        launch.wrapper = under_fiu("enable_random name=posix/io/rw/*,probability=0.1");
        const Outcome got = run_catpath(launch);
        const std::string where = "start " + std::to_string(start) + ", case " + std::to_string(i) +
                                  ": " + cpp_literal(t.input);
        if (got.status == 0) {
            ASSERT_EQ(got.out, t.out) << where;
            continue;
        }
        ++failed_runs;
        ASSERT_TRUE(got.status == 2 || got.signal == SIGPIPE)
            << where << "\nstatus " << got.status << ", signal " << got.signal;
        const bool read_failed = got.err.find("Error Reading Input: ") != std::string::npos;
        const bool write_failed = got.err.find("Error Writing Output: ") != std::string::npos;
        if (write_failed && !read_failed) {
            ASSERT_EQ(t.out.substr(0, got.out.size()), got.out) << where;
        } else {
            // After a read error the piece read last is processed as a last
            // line; every line before it is the model's.
            std::vector<std::string> lines = split_lines(got.out);
            const std::vector<std::string> model = split_lines(t.out);
            if (!lines.empty())
                lines.pop_back();
            ASSERT_LE(lines.size(), model.size()) << where;
            ASSERT_TRUE(std::equal(lines.begin(), lines.end(), model.begin())) << where;
        }
    }
    // The injection must have failed a fair share of the runs.
    EXPECT_GT(failed_runs, cases / 20);
    std::printf("%llu of %llu runs ended by an injected failure\n",
                static_cast<unsigned long long>(failed_runs),
                static_cast<unsigned long long>(cases));
}
#endif

TEST(Differential, ReaderAgreesWithModelInRandomChunks) {
    const std::uint64_t start = setting("CATPATH_DIFF_START", 20261215);
    const std::uint64_t cases = setting("CATPATH_DIFF_CASES", default_cases) * 4;
    Random rng(start + 1);
    std::vector<char> buffer = reader_buffer(min_reader_buffer(stripe_bytes) + pick(rng, 2000));
    // Reads deliver from one byte up, often only a few.
    auto random_chunk = [&rng] {
        return pick(rng, 3) == 0 ? 1 + pick(rng, 3) : 1 + pick(rng, 700);
    };
    for (std::uint64_t i = 0; i < cases; ++i) {
        const std::string input = random_input(rng);
        // Each record's text ends at its first NUL, and a record quoted up
        // to a NUL has no line end.
        std::vector<std::string> expected = model_records(model_fold(input));
        for (std::string& record : expected)
            record = record.substr(0, record.find('\0'));
        StreamedBytes source(input);
        source.stream.pick_chunk = random_chunk;
        RecordReader in(read_memory, &source.stream, true, buffer.data(), buffer.size(),
                        stripe_bytes);
        ASSERT_EQ(read_records(in, pick(rng, 4)), expected)
            << "start " << start << ", case " << i << ": " << cpp_literal(input);
    }
}

// Random inputs as a file cut in tiny pieces, on one to four workers with
// blocks of a few lines, give the model's lines and messages.
TEST(Differential, PiecesAgreeWithModel) {
    const std::uint64_t start = setting("CATPATH_DIFF_START", 20261215);
    const std::uint64_t cases = setting("CATPATH_DIFF_CASES", default_cases);
    Random rng(start + 3);
    for (std::uint64_t i = 0; i < cases; ++i) {
        std::int32_t skip = 0;
        bool bare = false;
        Trial t = random_trial(rng, skip, bare);
        // Several inputs in one, so that there are many pieces.
        for (std::size_t more = pick(rng, 6); more > 0; --more)
            t.input += random_input(rng);
        const ModelResult expected = model_run(t.input, skip, bare);
        MemoryFile file(t.input);
        const SplitFile split{.read_at = read_memory_at,
                              .size_now = memory_file_size,
                              .file = &file,
                              .start = 0,
                              .size = static_cast<std::int64_t>(t.input.size()),
                              .piece_bytes = stripe_bytes * (1 + pick(rng, 8)),
                              .workers = 1 + pick(rng, 4),
                              .read_bytes = stripe_bytes,
                              .read_alignment = stripe_bytes,
                              .spool_output_bytes = 1 + pick(rng, 2000),
                              .spool_message_bytes = 1 + pick(rng, 2000)};
        Captured out, err;
        PieceEnd end;
        ASSERT_TRUE(run_in_pieces({skip, bare}, split, out.writer, err.writer, end));
        ASSERT_EQ(out.flushed(), expected.out)
            << "start " << start << ", case " << i << ", pieces of " << split.piece_bytes << ", "
            << split.workers << " workers: " << cpp_literal(t.input);
        ASSERT_EQ(err.flushed(), expected.err)
            << "start " << start << ", case " << i << ", pieces of " << split.piece_bytes << ", "
            << split.workers << " workers: " << cpp_literal(t.input);
    }
}

} // namespace
