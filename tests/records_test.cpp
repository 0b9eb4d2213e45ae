// Field extraction and bare format on single records.
#include "records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `path` and `filename` count only where `found` has their bit; elsewhere the test expects the old
// buffer value and ignores them.
struct ExtractCase {
    const char* name;
    std::string line;
    std::int32_t skip_fields;
    FoundParts found;
    std::string path;     // when found
    std::string filename; // when found
};

// A field is found only when a comma closes it. In skip_leaves_one_comma, skipping 2 fields of
// "a,b,c,d\n" leaves "c,d\n": c is closed, d is not, so the result is found_path.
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

// A record as the reader hands it out: followed by readable bytes.
std::string_view padded(std::string& storage, const std::string& line) {
    // The bytes behind the view are commas, so a search running past the record's end would find
    // one and turn "p,f\n" from found_path into found_both. The view points into `storage`, which
    // must stay alive and unchanged while the view is used.
    storage = line + std::string(64, ',');
    return std::string_view(storage).substr(0, line.size());
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExtractCase.
void PrintTo(const ExtractCase& c, std::ostream* os) {
    *os << c.name;
}

class Extract : public testing::TestWithParam<ExtractCase> {};

TEST_P(Extract, FindsPathAndFileName) {
    const ExtractCase& ec = GetParam();
    std::string storage;
    const std::string_view line = padded(storage, ec.line);
    RecordBuffers buffers{line, line, "old path", "old name"};
    EXPECT_EQ(extract_path_and_filename(buffers, ec.skip_fields), ec.found);
    EXPECT_EQ(buffers.path_value, (ec.found & found_path) ? ec.path : "old path");
    EXPECT_EQ(buffers.filename_value, (ec.found & found_filename) ? ec.filename : "old name");
}

INSTANTIATE_TEST_SUITE_P(Cases, Extract, testing::ValuesIn(extract_cases),
                         [](const testing::TestParamInfo<ExtractCase>& info) {
                             // GoogleTest needs these names unique and made of letters, digits and
                             // underscores.
                             return info.param.name;
                         });

// Both values start as "old", so the empty file name has to be set by the call itself.
TEST(Bare, DropsOnlyTheFinalLineFeed) {
    const struct {
        std::string line;
        std::string path;
    } cases[] = {{"a,b,c\n", "a,b,c"}, {"\n", ""},       {"", ""},
                 {"x", "x"},           {"a\r\n", "a\r"}, {" q \"r\"\n", " q \"r\""}};
    for (const auto& c : cases) {
        RecordBuffers buffers{c.line, c.line, "old", "old"};
        make_bare_record(buffers);
        EXPECT_EQ(buffers.path_value, c.path);
        EXPECT_EQ(buffers.filename_value, "");
    }
}

} // namespace
