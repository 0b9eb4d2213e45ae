// Field extraction and bare format on single records.
#include "records/fields.h"

#include "support/padded_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ExtractCase {
    const char* name;
    std::string line;
    std::int32_t skip_fields;
    FoundParts found;
    std::string path;     // when found
    std::string filename; // when found
};

const std::vector<ExtractCase> extract_cases = {
    {"first_two_fields", "p,f,x\n", 0, found_both, "p", "f"},
    {"after_skipped_fields", "1,2,p,f,\n", 2, found_both, "p", "f"},
    {"negative_skip_is_none", "p,f,\n", -5, found_both, "p", "f"},
    {"only_spaces_dropped", "  \tp ,  f\t ,\n", 0, found_both, "\tp ", "f\t "},
    {"empty_values", ",,", 0, found_both, "", ""},
    {"path_without_file_name", "p,f\n", 0, found_path, "p", ""},
    {"no_comma", "pf\n", 0, found_none, "", ""},
    {"empty_record", "", 0, found_none, "", ""},
    {"skip_beyond_commas", "a,b,c,d\n", 3, found_none, "", ""},
    {"skip_leaves_one_comma", "a,b,c,d\n", 2, found_path, "c", ""},
    {"largest_skip", "a,b,c,\n", 2147483647, found_none, "", ""},
    {"spaces_then_comma", "   ,   ,\n", 0, found_both, "", ""},
    {"spaces_to_the_end", "p,   ", 0, found_path, "p", ""},
    // Fields around the width of one search step.
    {"fields_longer_than_a_step", std::string(17, 'p') + "," + std::string(33, 'f') + ",", 0,
     found_both, std::string(17, 'p'), std::string(33, 'f')},
    {"commas_at_step_edges",
     std::string(16, 's') + "," + std::string(31, 'p') + "," + std::string(15, 'f') + ",", 1,
     found_both, std::string(31, 'p'), std::string(15, 'f')},
    {"no_comma_in_a_long_record", std::string(509, 'x'), 0, found_none, "", ""},
};

void PrintTo(const ExtractCase& c, std::ostream* os) {
    *os << c.name;
}

class Extract : public testing::TestWithParam<ExtractCase> {};

// The record is followed by commas, as a record in the reader's block may be:
// none of them may count.  The narrow search, and the wide one where the
// processor runs it.
TEST_P(Extract, FindsPathAndFileName) {
    const ExtractCase& ec = GetParam();
    const PaddedString line(ec.line, ',');
    std::vector<RecordParts> results = {extract_path_and_filename(line.text(), ec.skip_fields)};
    if (cpu_has_wide_kernels())
        results.push_back(extract_path_and_filename<WideSearch>(line.text(), ec.skip_fields));
    for (const RecordParts& parts : results) {
        EXPECT_EQ(parts.found, ec.found);
        EXPECT_EQ(parts.path_value.view(), (ec.found & found_path) ? ec.path : "");
        EXPECT_EQ(parts.filename_value.view(), (ec.found & found_filename) ? ec.filename : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Extract, testing::ValuesIn(extract_cases),
                         testing::PrintToStringParamName());

// The record's text is passed on whole: its line end is not part of it.
TEST(Bare, PassesTheTextThroughWhole) {
    for (const char* text : {"a,b,c", "", "a\r", " q \"r\"", "x\ny"}) {
        const PaddedString line(text, '\n');
        const RecordParts parts = make_bare_record(line.text());
        EXPECT_EQ(parts.found, found_both);
        EXPECT_EQ(parts.path_value.view(), text);
        EXPECT_EQ(parts.filename_value.view(), "");
    }
}

} // namespace
