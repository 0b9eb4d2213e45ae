// The numbers the documents take from the code: the sizes table of
// docs/design.md, and the sentences of README.md, the man page and the
// changelog that give a size, each checked against the code's own constant.
#include "os/os.h"
#include "pieces/piece_run.h"
#include "streams/standard_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

// A document's text, every run of white space (a line break among them)
// as one space.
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

// Each sentence is built from the constant; a document that says another
// number, or a constant that changed, fails it.
TEST(DocumentedNumbers, ReadmeAndManPageSayWhatTheCodeDoes) {
    const struct {
        const char* document;
        std::string phrase;
    } phrases[] = {
        {"README.md", "most " + mib(os_pipe_budget_bytes) + " in all"},
        {"README.md", "at most " + run_memory_mib() + " more"},
        {"README.md", "passes one block of " + kib(output_block_bytes)},
        {"catpath.1.in", "most " + mib(os_pipe_budget_bytes) + " in all"},
        {"catpath.1.in", "at most " + run_memory_mib() + " more"},
        {"catpath.1.in", "passes one block of " + kib(output_block_bytes)},
        {"CHANGELOG.md", "at most " + std::to_string(max_record_chars) + " characters"},
        {"CHANGELOG.md", "at most " + std::to_string(max_workers) + "."},
        {"CHANGELOG.md", "most " + mib(os_pipe_budget_bytes) + " in all"},
        {"README.md", "records of at most " + std::to_string(max_record_chars) + " characters"},
        {"README.md", "with more than " + mib(split_threshold) + " left to read"},
        {"README.md", "and at most " + std::to_string(max_workers) + "."},
        {"README.md", "a multiple of " + std::to_string(default_read_alignment) + " bytes"},
        {"README.md", "before the failed read of " + kib(input_read_bytes)},
        {"README.md", "the first " + kib(default_read_alignment) + " of that read"},
        {"catpath.1.in", "records of at most " + std::to_string(max_record_chars) + " characters"},
        {"catpath.1.in", "with more than " + mib(split_threshold) + " left to read"},
        {"catpath.1.in", "and at most " + std::to_string(max_workers) + "."},
        {"catpath.1.in", "a multiple of " + std::to_string(default_read_alignment) + " bytes"},
        {"catpath.1.in", kib(input_read_bytes) + " at a time"},
        {"catpath.1.in", "before the failed read of " + kib(input_read_bytes)},
        {"catpath.1.in", "first " + kib(default_read_alignment) + " of that read"},
    };
    for (const auto& p : phrases)
        EXPECT_NE(document(p.document).find(p.phrase), std::string::npos)
            << p.document << " does not say \"" << p.phrase << "\"";
}

} // namespace
