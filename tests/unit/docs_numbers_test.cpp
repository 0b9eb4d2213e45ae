// The numbers the documents take from the code, checked wherever they
// stand: design.md's sizes table, and every sentence of README.md, the man
// page, the changelog, design.md, performance.md, tests/README.md and the
// release script's package description that gives one.  Each sentence is
// built here from the code's own constant, and each document must hold
// exactly the guarded numbers those sentences hold: a number changed in any
// one place, or one written where no sentence here expects it, fails the
// test.  Every other number with a unit stands in a sentence this test
// names as a measurement's or a test's.
#include "os/os.h"
#include "pieces/piece_run.h"
#include "streams/kernels.h"
#include "streams/reader.h"
#include "streams/standard_streams.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The section of figures bench/run writes: measurements, each named there
// with its input and machine, none taken from the code.
const std::string figures_begin =
    "<!-- The figures from here to their end are written by bench/run: edit it, not them. -->";
const std::string figures_end = "<!-- The end of the figures bench/run writes. -->";

// A document's text, every run of white space (a line break among them)
// as one space, without a section of figures.
std::string document(const std::string& name) {
    std::ifstream file(std::string(CATPATH_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::string text;
    for (auto c = std::istreambuf_iterator<char>(file); c != std::istreambuf_iterator<char>();
         ++c) {
        const bool space = *c == ' ' || *c == '\n' || *c == '\t';
        if (!space)
            text += *c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    const std::size_t begin = text.find(figures_begin);
    const std::size_t end = text.find(figures_end);
    if (begin != std::string::npos && end != std::string::npos && begin < end)
        text.erase(begin, end - begin);
    return text;
}

const std::map<std::string, std::uint64_t> constants = {
    {"max_record_chars", max_record_chars},
    {"stripe_bytes", stripe_bytes},
    {"text_padding", text_padding},
    {"default_read_alignment", default_read_alignment},
    {"input_read_bytes", input_read_bytes},
    {"output_block_bytes", output_block_bytes},
    {"message_block_bytes", message_block_bytes},
    {"split_threshold", static_cast<std::uint64_t>(split_threshold)},
    {"split_piece_bytes", split_piece_bytes},
    {"spool_block_bytes", spool_block_bytes},
    {"max_workers", max_workers},
    {"spools_beyond_workers", spools_beyond_workers},
    {"os_pipe_budget_bytes", os_pipe_budget_bytes},
};

// "509", "64 bytes", "256 KiB", "16 MiB": the number it stands for.
std::uint64_t value_of(const std::string& text) {
    std::size_t digits = 0;
    const std::uint64_t number = std::stoull(text, &digits);
    const std::string unit = text.substr(digits);
    if (unit == " KiB")
        return number * 1024;
    if (unit == " MiB")
        return number * 1024 * 1024;
    EXPECT_TRUE(unit.empty() || unit == " bytes") << "unknown unit in " << text;
    return number;
}

std::string kib(std::uint64_t bytes) {
    return std::to_string(bytes / 1024) + " KiB";
}

std::string mib(std::uint64_t bytes) {
    return std::to_string(bytes / 1024 / 1024) + " MiB";
}

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

// "301.8 KiB": to a tenth, rounded to the nearest.
std::string kib_to_tenth(std::uint64_t bytes) {
    const std::uint64_t tenths = (bytes * 10 + 512) / 1024;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " KiB";
}

// A worker's reader buffer in a run in pieces.
std::string worker_reader_buffer() {
    return kib_to_tenth(reader_buffer_bytes(input_read_bytes, default_read_alignment));
}

std::string made_pipe() {
    return std::to_string(os_made_pipe_pages) + " pages";
}

// The rows "| `name` | value | what |" of design.md's sizes table.
TEST(DocumentedNumbers, DesignSizesAreTheCodes) {
    const std::string design = document("docs/design.md");
    const std::size_t table = design.find("## Sizes");
    ASSERT_NE(table, std::string::npos);
    std::set<std::string> documented;
    for (std::size_t row = design.find(" | `", table); row != std::string::npos;
         row = design.find(" | `", row + 1)) {
        const std::size_t name_end = design.find("` |", row);
        const std::string name = design.substr(row + 4, name_end - row - 4);
        const std::size_t value_end = design.find(" |", name_end + 3);
        const std::string value = design.substr(name_end + 4, value_end - name_end - 4);
        const auto constant = constants.find(name);
        if (constant == constants.end()) {
            ADD_FAILURE() << "design.md documents `" << name << "`, which the test does not know";
            continue;
        }
        EXPECT_EQ(value_of(value), constant->second) << name << " is documented as " << value;
        documented.insert(name);
    }
    for (const auto& [name, _] : constants)
        EXPECT_TRUE(documented.count(name) != 0) << name << " is missing from design.md's sizes";
}

// The most a run in pieces holds beyond one pass, in whole MiB, rounded up.
std::string run_memory_mib() {
    const std::size_t bytes = run_memory_bytes(standard_split_sizes(), max_workers);
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// The size `pipes` pipes made at 64 KiB (Linux's with pages of 4 KiB) are
// widened to: the widest power of two whose growth over all of them stays
// within the budget.
std::string widened_pipe(std::uint64_t pipes) {
    const std::uint64_t made = 64 * 1024;
    std::uint64_t size = made;
    while (pipes * (2 * size - made) <= os_pipe_budget_bytes)
        size *= 2;
    return size >= (1u << 20) ? mib(size) : kib(size);
}

// The stack frame the strict builds allow the tool's functions, from
// CMakeLists.txt.
std::string frame_limit() {
    const std::string cmake = document("CMakeLists.txt");
    std::smatch found;
    EXPECT_TRUE(std::regex_search(cmake, found, std::regex("-Wframe-larger-than=([0-9]+)")));
    return kib(std::stoull(found[1].str()));
}

struct Phrase {
    std::string document;
    std::string text; // holds the number as the code gives it
};

// Every place a document gives a number the code holds.
std::vector<Phrase> phrases() {
    const std::string records = number(max_record_chars);
    const std::string alignment = number(default_read_alignment);
    const std::string read = kib(input_read_bytes);
    const std::string block = kib(output_block_bytes);
    const std::string workers = "at most " + number(max_workers);
    const std::string budget = mib(os_pipe_budget_bytes);
    return {
        {"catpath.1.in", "never more than " + records + " of them"},
        {"catpath.1.in", "a line of exactly " + records + " characters"},
        {"catpath.1.in", "a multiple of " + alignment + " bytes of the file"},
        {"catpath.1.in", "reads " + read + " at a time"},
        {"catpath.1.in", "in blocks of " + kib(output_block_bytes)},
        {"catpath.1.in", "more than " + mib(split_threshold) + " left to read"},
        {"catpath.1.in", "and " + workers + "."},
        {"catpath.1.in", "first " + kib(default_read_alignment) + " of that read"},
        {"catpath.1.in", "at most " + run_memory_mib() + " more"},
        {"catpath.1.in", "one such pipe to " + widened_pipe(1)},
        {"catpath.1.in", "two to " + widened_pipe(2) + " each"},
        {"catpath.1.in", "at most " + budget + " in all"},
        {"CHANGELOG.md", "Records of at most " + records + " characters"},
        {"packaging/release.sh", "reads records of at most " + records + " characters"},
        {"CHANGELOG.md", "processors, " + workers + "."},
        {"CHANGELOG.md", "at most " + budget + " in all"},
        {"docs/design.md", "`max_record_chars` | " + records},
        {"docs/design.md", "`stripe_bytes` | " + number(stripe_bytes) + " bytes"},
        {"docs/design.md", "stripe | " + number(stripe_bytes) + " bytes the reader classifies"},
        {"docs/design.md", "`text_padding` | " + number(text_padding) + " bytes"},
        {"docs/design.md", "`default_read_alignment` | " + alignment + " bytes"},
        {"docs/design.md", "`input_read_bytes` | " + read},
        {"docs/design.md", "`output_block_bytes` | " + block},
        {"docs/design.md", "`message_block_bytes` | " + kib(message_block_bytes)},
        {"docs/design.md", "`split_threshold` | " + mib(split_threshold)},
        {"docs/design.md", "`split_piece_bytes` | " + kib(split_piece_bytes)},
        {"docs/design.md", "`spool_block_bytes` | " + kib(spool_block_bytes)},
        {"docs/design.md", "`max_workers` | " + number(max_workers)},
        {"docs/design.md", "`os_pipe_budget_bytes` | " + budget},
        {"docs/design.md", "takes more than " + frame_limit() + " of it"},
        {"docs/design.md", "searches " + number(NarrowSearch::width) + " or " +
                               number(stripe_bytes / 2) + " bytes at a time"},
        {"docs/performance.md",
         "the field searches stepping " + number(stripe_bytes / 2) + " bytes"},
        {"docs/performance.md", "reads of " + read + " into an aligned window"},
        {"docs/performance.md", "blocks of " + block + " for standard output"},
        {"docs/performance.md", "**Threshold, " + mib(split_threshold) + ".**"},
        {"docs/performance.md", "files of 8 and " + mib(split_threshold)},
        {"docs/performance.md", "**Pieces of " + kib(split_piece_bytes) + ", spools of two " +
                                    kib(spool_block_bytes) + " blocks.**"},
        {"docs/performance.md", "the pieces, " + workers + ".**"},
        {"docs/performance.md", "adds at most " + budget + " in all"},
        {"docs/performance.md", "each worker's reader buffer (" + worker_reader_buffer() + ")"},
        {"docs/performance.md", "A Linux pipe starts with " + made_pipe()},
        {"docs/performance.md", "one pipe is made " + widened_pipe(1)},
        {"docs/performance.md", "two are made " + widened_pipe(2) + " each"},
        // The tests' own numbers, which read as the code's: the reader's
        // chunk sizes and the address space the resources test gives.
        {"tests/README.md", "eleven sizes from 1 byte to 4 KiB"},
        {"tests/README.md", "address space of 2 to 16 MiB"},
    };
}

// The numbers guarded, as documents write them.
std::vector<std::string> guarded_forms() {
    std::set<std::string> forms = {number(max_record_chars),
                                   number(default_read_alignment),
                                   kib(default_read_alignment),
                                   kib(input_read_bytes),
                                   kib(output_block_bytes),
                                   kib(message_block_bytes),
                                   mib(split_threshold),
                                   kib(split_piece_bytes),
                                   kib(spool_block_bytes),
                                   "at most " + number(max_workers),
                                   mib(os_pipe_budget_bytes),
                                   widened_pipe(1),
                                   widened_pipe(2),
                                   run_memory_mib(),
                                   worker_reader_buffer(),
                                   made_pipe(),
                                   number(stripe_bytes) + " bytes",
                                   frame_limit()};
    return {forms.begin(), forms.end()};
}

// How often `form` stands in `text` as a number of its own (no digit
// right before or after it).
std::size_t count_form(const std::string& text, const std::string& form) {
    std::size_t count = 0;
    for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 1)) {
        const bool digit_before = at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]));
        const std::size_t after = at + form.size();
        const bool digit_after =
            after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]));
        if (!digit_before && !digit_after)
            ++count;
    }
    return count;
}

const char* const documents[] = {"README.md",           "catpath.1.in",        "CHANGELOG.md",
                                 "docs/design.md",      "docs/performance.md", "tests/README.md",
                                 "packaging/release.sh"};

TEST(DocumentedNumbers, EveryPlaceSaysWhatTheCodeDoes) {
    const std::vector<Phrase> all = phrases();
    for (const char* name : documents) {
        const std::string text = document(name);
        std::map<std::string, std::size_t> expected; // a phrase's occurrences
        for (const Phrase& p : all) {
            if (p.document == name)
                ++expected[p.text];
        }
        for (const auto& [phrase, times] : expected)
            EXPECT_EQ(count_form(text, phrase), times)
                << name << " should say \"" << phrase << "\" " << times << " times";
        for (const std::string& form : guarded_forms()) {
            std::size_t in_phrases = 0;
            for (const auto& [phrase, times] : expected)
                in_phrases += count_form(phrase, form) * times;
            EXPECT_EQ(count_form(text, form), in_phrases)
                << name << " gives \"" << form << "\" " << count_form(text, form)
                << " times, where the test knows " << in_phrases;
        }
    }
}

// The numbers with a unit that are not the code's: the inputs and the
// machine of a measurement, what it measured, and the tests' own sizes.
// Each must stand in its document, so that none outlives its sentence.
const Phrase not_the_codes[] = {
    {"catpath.1.in", "about 2 MiB as one pass"}, // measured: performance.md's peak memory
    {"docs/performance.md", "`bench/make_listing.c`: 256 MiB"},
    {"docs/performance.md", "`bench/make_shape.c`, 100 MiB"},
    {"docs/performance.md", "a 3 MiB line every 5 MiB"},
    {"docs/performance.md", "one line in ten over 128 bytes"},
    {"docs/performance.md", "a file of 4 MiB"},
    {"docs/performance.md", "one of 64 MiB"},
    {"docs/performance.md", "and 14 MiB of memory at 8 workers against 9 MiB"},
    {"docs/performance.md", "and 16 KiB more"}, // the resources test's margin
    {"tests/README.md", "in a 24 MiB file"},
    {"tests/README.md", "a sparse file past 4 GiB"},
};

// Where `phrase` stands in `text`: each occurrence's start and end.
std::vector<std::pair<std::size_t, std::size_t>> spans_of(const std::string& text,
                                                          const std::string& phrase) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = text.find(phrase); at != std::string::npos;
         at = text.find(phrase, at + 1))
        spans.emplace_back(at, at + phrase.size());
    return spans;
}

// performance.md's figures stand in the section bench/run replaces: the
// script writes the markers this test skips, and the document holds them.
TEST(DocumentedNumbers, TheFiguresAreTheBenchmarks) {
    std::ifstream script(std::string(CATPATH_SOURCE_DIR) + "/bench/run", std::ios::binary);
    const std::string bench{std::istreambuf_iterator<char>(script),
                            std::istreambuf_iterator<char>()};
    EXPECT_NE(bench.find("begin='" + figures_begin + "'"), std::string::npos);
    EXPECT_NE(bench.find("end='" + figures_end + "'"), std::string::npos);
    std::ifstream file(std::string(CATPATH_SOURCE_DIR) + "/docs/performance.md", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::size_t begin = text.find(figures_begin + "\n");
    const std::size_t end = text.find("\n" + figures_end + "\n");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(text.find("Written by `bench/run`", begin), end);
}

// Every number a document gives in KiB, MiB, GiB, bytes or pages stands in a
// sentence the test knows: one that takes it from the code, or one that
// says it is not the code's.
TEST(DocumentedNumbers, EveryNumberWithAUnitIsKnown) {
    const std::vector<Phrase> all = phrases();
    const std::regex with_unit("(^|[ (])([0-9][0-9.,]*) (KiB|MiB|GiB|bytes|pages)\\b");
    for (const char* name : documents) {
        const std::string text = document(name);
        std::vector<std::pair<std::size_t, std::size_t>> known;
        for (const auto& list :
             {std::vector<Phrase>(all),
              std::vector<Phrase>(std::begin(not_the_codes), std::end(not_the_codes))}) {
            for (const Phrase& p : list) {
                if (p.document != name)
                    continue;
                const auto spans = spans_of(text, p.text);
                EXPECT_FALSE(spans.empty()) << name << " no longer says \"" << p.text << "\"";
                known.insert(known.end(), spans.begin(), spans.end());
            }
        }
        for (auto m = std::sregex_iterator(text.begin(), text.end(), with_unit);
             m != std::sregex_iterator(); ++m) {
            const std::size_t start = static_cast<std::size_t>(m->position(2));
            const std::size_t end = static_cast<std::size_t>(m->position(0) + m->length(0));
            bool found = false;
            for (const auto& [from, to] : known)
                found = found || (from <= start && end <= to);
            EXPECT_TRUE(found) << name << " gives \"" << m->str(0)
                               << "\", which no sentence of this test knows";
        }
    }
}

} // namespace
