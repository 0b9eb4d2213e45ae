// Field extraction and bare format on single records.
#include "records/fields.h"

#include "comma_index.h"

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
};

void PrintTo(const ExtractCase& c, std::ostream* os) {
    *os << c.name;
}

class Extract : public testing::TestWithParam<ExtractCase> {};

// The record is followed by commas, as a record in the reader's block may be:
// none of them may count.
TEST_P(Extract, FindsPathAndFileName) {
    const ExtractCase& ec = GetParam();
    const PaddedString line(ec.line, ',');
    const CommaIndex<1024> commas(line.text());
    const RecordParts parts = extract_path_and_filename(line.text(), commas.bits(), ec.skip_fields);
    EXPECT_EQ(parts.found, ec.found);
    EXPECT_EQ(parts.path_value.view(), (ec.found & found_path) ? ec.path : "");
    EXPECT_EQ(parts.filename_value.view(), (ec.found & found_filename) ? ec.filename : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Extract, testing::ValuesIn(extract_cases),
                         [](const testing::TestParamInfo<ExtractCase>& test) {
                             return test.param.name;
                         });

TEST(Bare, DropsOnlyTheFinalLineFeed) {
    const struct {
        std::string line;
        std::string path;
    } cases[] = {{"a,b,c\n", "a,b,c"}, {"\n", ""},       {"", ""},
                 {"x", "x"},           {"a\r\n", "a\r"}, {" q \"r\"\n", " q \"r\""}};
    for (const auto& c : cases) {
        const PaddedString line(c.line, '\n');
        const RecordParts parts = make_bare_record(line.text());
        EXPECT_EQ(parts.found, found_both);
        EXPECT_EQ(parts.path_value.view(), c.path);
        EXPECT_EQ(parts.filename_value.view(), "");
    }
}

} // namespace
