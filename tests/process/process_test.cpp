// The tool as a process: arguments and standard input in, both output
// streams and the exit status out, byte for byte.
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The banner names the version the build gives (project() in CMakeLists.txt).
const std::string usage = "CATPATH Version " CATPATH_VERSION ": 11/01\n"
                          "\n"
                          "Usage: CATPATH [/S<fields-to-skip>] [/B]\n"
                          "    This utility reads a comma-delimited file from stdin, parses out a "
                          "path\n"
                          "    and filename from the specified fields, and writes the combined "
                          "file &\n"
                          "    path in one string to the output.\n"
                          "    Options are:\n"
                          "       /S#   Skips the first # fields in the input file.\n"
                          "       /B    Use Bare (No Commas) Format; Overrides other Switches.\n";

// What a skip count of zero puts on the error stream. A switch that starts with S but has no
// number after it gives the same text, as "-S", "/Sixteen" and "/sb" do, so those rows share this
// constant. Objects at namespace scope are initialised in the order they are defined here, so this
// and the other texts must stay above the table that joins them.
const std::string skip0 = "Skipping 0 Fields\n";
// No line end belongs to this prefix: the record follows it as it was cut, with a line feed only
// if it had a line end. So "a,b" at the end of input leaves the message open, and the next message
// goes on in the same line, as in line_of_509_then_lf_alone, where 509 letters are followed at
// once by the second prefix.
const std::string bad = "Bad line encountered: ";

// The parentheses matter: with braces, std::string would take n and c as a list of two characters
// instead of a count and a character.
std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// Gives n copies of `line` end to end and adds nothing between them, so the caller puts the line
// end into `line`. With n of 0 the text is empty.
std::string lines(const std::string& line, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += line;
    return text;
}

// More than one output block of each stream: lines that straddle a block end.
const std::string many_good =
    lines("12," + repeat('p', 60) + "," + repeat('f', 30) + ",x\r\n", 6000);
// No record here has a comma, so each one is bad. The input is 6000 times 101 bytes, and the
// messages expected for it are 6000 times 122: 22 of prefix, 99 letters and a line feed, the CR LF
// being read as LF.
const std::string many_bad = lines(repeat('b', 99) + "\r\n", 6000);

// An aggregate, filled by position in the table: a new field belongs at the end, with a default,
// or every row shifts. Rows that leave out the last three fields expect status 0, read plain bytes
// and have their output captured.
struct Case {
    // Also becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    // The arguments after the program's name, so an empty list is a run without arguments. Four
    // are accepted and five bring the usage text.
    std::vector<std::string> args;
    // A plain literal would end at its first NUL when turned into a string, so rows with a NUL
    // inside use the s suffix. Where a letter that is also a hex digit follows \x1A, the literal
    // is split in two; otherwise the "c" of "c,d" would be read as part of the escape.
    std::string input;
    std::string out;
    std::string err;
    // Rows expect 1 with the usage text and 2 when reading or writing fails. Bad lines alone leave
    // it at 0, and so does a closed output when there is nothing to write.
    int status = 0;
    // With reset_connection the bytes of `input` are still delivered before the error, so such a
    // row expects their results as well as the error message.
    InputFrom input_from = InputFrom::bytes;
    // A row that sets this must also spell out the status and the input before it, even when they
    // are the defaults.
    OutputTo output_to = OutputTo::capture;
};

#ifdef _WIN32
// The system's reason in an I/O error message is the platform's own text;
// the table gives the POSIX one.
bool has_system_reason(const Case& c) {
    // Searches the expected text, not what the tool wrote, so the row alone decides which
    // comparison is used.
    return c.err.find("Error Reading Input: ") != std::string::npos ||
           c.err.find("Error Writing Output: ") != std::string::npos;
}
#endif

// Texts are written with LF line ends; on a platform whose line end is
// CR LF the expected output is translated before comparing.
const std::vector<Case> cases = {
    // Argument count and switches.
    {"no_arguments_shows_usage", {}, "a,b,\n", "", usage, 1},
    {"five_arguments_show_usage", {"/S1", "/S1", "/S1", "/S1", "/S1"}, "a,b,\n", "", usage, 1},
    {"four_arguments_run",
     {"/S1", "/D", "x", "/b"},
     "a,b,\n",
     "a,b,\n",
     "Skipping 1 Fields\nDebug Mode On\nBare Format Enabled\n"},
    {"plain_word_runs_field_format", {"go"}, "a,b,c\n", "ab\n", ""},
    {"lower_case_s", {"/s3"}, "1,2,3,p,f,x\n", "pf\n", "Skipping 3 Fields\n"},
    {"dash_s_without_digits", {"-S"}, "p,f,\n", "pf\n", skip0},
    {"negative_count_skips_nothing", {"/S-2"}, "p,f,\n", "pf\n", "Skipping -2 Fields\n"},
    {"huge_count_clamped",
     {"/S99999999999"},
     "a,b,\n",
     "",
     "Skipping 2147483647 Fields\n" + bad + "a,b,\n"},
    {"huge_negative_count_clamped",
     {"/S-99999999999"},
     "a,b,\n",
     "ab\n",
     "Skipping -2147483648 Fields\n"},
    {"last_s_wins", {"/S3", "/S1"}, "x,p,f,\n", "pf\n", "Skipping 3 Fields\nSkipping 1 Fields\n"},
    {"bare_then_skip",
     {"/B", "/S2"},
     "a,b,c\n",
     "a,b,c\n",
     "Bare Format Enabled\nSkipping 2 Fields\n"},
    {"lower_b", {"/b"}, " a,\"b\",c\n", " a,\"b\",c\n", "Bare Format Enabled\n"},
    {"dash_b", {"-B"}, "a\n", "a\n", "Bare Format Enabled\n"},
    {"bare_word_is_no_switch", {"/Bare"}, "a,b,\n", "ab\n", ""},
    {"debug_switch", {"/d"}, "a,b,\n", "ab\n", "Debug Mode On\n"},
    {"debug_with_digit_is_no_switch", {"/D1"}, "a,b,\n", "ab\n", ""},
    {"lone_switch_characters", {"/", "-"}, "a,b,\n", "ab\n", ""},
    {"s_word_counts_zero", {"/Sixteen"}, "a,b,\n", "ab\n", skip0},
    {"s_then_b_counts_zero", {"/sb"}, "a,b,\n", "ab\n", skip0},
    {"count_after_white_space", {"/S \t7"}, "", "", "Skipping 7 Fields\n"},
    {"count_with_plus", {"/S+5"}, "", "", "Skipping 5 Fields\n"},
    {"space_after_sign_counts_zero", {"/S- 5"}, "", "", skip0},
    {"no_hex_prefix", {"/S0x10"}, "", "", skip0},
    {"digits_end_at_letter", {"/S12abc"}, "", "", "Skipping 12 Fields\n"},
    {"count_just_past_range", {"/S2147483648"}, "", "", "Skipping 2147483647 Fields\n"},
    {"count_at_range_end", {"/S-2147483648"}, "", "", "Skipping -2147483648 Fields\n"},

    // Field format.
    {"path_and_file", {"/S0"}, "C:\\DATA\\,REPORT.TXT,77\n", "C:\\DATA\\REPORT.TXT\n", skip0},
    {"skip_one_field",
     {"/S1"},
     "7,C:\\DATA\\,REPORT.TXT,1024\n",
     "C:\\DATA\\REPORT.TXT\n",
     "Skipping 1 Fields\n"},
    {"leading_spaces_dropped_trailing_kept",
     {"/S0"},
     "  C:\\DATA\\,  REPORT.TXT ,x\n",
     "C:\\DATA\\REPORT.TXT \n",
     skip0},
    {"file_name_last_field_is_bad",
     {"/S0"},
     "C:\\DATA\\,REPORT.TXT\n",
     "",
     skip0 + bad + "C:\\DATA\\,REPORT.TXT\n"},
    {"too_few_fields", {"/S3"}, "a,b,c,d\n", "", "Skipping 3 Fields\n" + bad + "a,b,c,d\n"},
    {"empty_line_is_bad", {"/S0"}, "\n", "", skip0 + bad + "\n"},
    {"empty_input", {"/S0"}, "", "", skip0},
    {"quotes_are_text", {"/S0"}, "\"C:\\a,b\",\"f\",\n", "\"C:\\ab\"\n", skip0},
    {"no_separator_added", {"/S0"}, "C:\\DATA,REPORT.TXT,\n", "C:\\DATAREPORT.TXT\n", skip0},
    {"tabs_are_text", {"/S0"}, "\ta, b\t,\n", "\tab\t\n", skip0},
    {"empty_fields", {"/S0"}, ",,\n", "\n", skip0},
    {"good_and_bad_mixed", {"/S0"}, "a,b,\nbad\nc,d,\n", "ab\ncd\n", skip0 + bad + "bad\n"},
    {"last_line_without_line_feed_good", {"/S0"}, "a,b,", "ab\n", skip0},
    {"last_line_without_line_feed_bad", {"/S0"}, "a,b", "", skip0 + bad + "a,b"},
    {"skip_past_every_comma",
     {"/S2147483647"},
     "a,b,c,\n",
     "",
     "Skipping 2147483647 Fields\n" + bad + "a,b,c,\n"},
    {"long_path_written_whole",
     {"/S0"},
     repeat('p', 300) + "," + repeat('f', 200) + ",\n",
     repeat('p', 300) + repeat('f', 200) + "\n",
     skip0},

    {"outputs_beyond_one_block",
     {"/S1"},
     many_good + many_bad,
     lines(repeat('p', 60) + repeat('f', 30) + "\n", 6000),
     "Skipping 1 Fields\n" + lines(bad + repeat('b', 99) + "\n", 6000)},

    // Records and line ends.
    {"crlf_reads_as_lf", {"/S0"}, "a,b,\r\nc\r\n", "ab\n", skip0 + bad + "c\n"},
    {"lone_cr_is_text", {"/S0"}, "a\rb,c,\n\r\n", "a\rbc\n", skip0 + bad + "\n"},
    {"cr_at_end_of_input_is_text", {"/S0"}, "x,\r", "", skip0 + bad + "x,\r"},
    {"cr_cr_lf", {"/S0"}, "ab\r\r\n", "", skip0 + bad + "ab\r\n"},
    {"nul_ends_record_text", {"/S0"}, "a,b\0,c,\n"s, "", skip0 + bad + "a,b"},
    {"nul_after_fields", {"/S0"}, "a,b,\0x\n"s, "ab\n", skip0},
    {"ctrl_z_ends_input",
     {"/S0"},
     "a,b,\n\x1A"
     "c,d,\n",
     "ab\n",
     skip0},
    {"ctrl_z_mid_line", {"/S0"}, "a,b,c\x1A,d\n", "ab\n", skip0},
    {"ctrl_z_after_cr", {"/S0"}, "a,b,\r\x1A\n", "ab\n", skip0},
    {"long_line_split_at_509",
     {"/S0"},
     repeat('a', 100) + "," + repeat('b', 400) + "," + repeat('c', 150) + "\n",
     repeat('a', 100) + repeat('b', 400) + "\n",
     skip0 + bad + repeat('c', 143) + "\n"},
    {"line_of_509_then_lf_alone",
     {"/S0"},
     repeat('a', 509) + "\n",
     "",
     skip0 + bad + repeat('a', 509) + bad + "\n"},
    {"line_of_508_with_crlf_is_one_record",
     {"/S0"},
     "a,b," + repeat('c', 504) + "\r\n",
     "ab\n",
     skip0},
    {"line_of_509_with_crlf_is_two_records",
     {"/S0"},
     "a,b," + repeat('c', 505) + "\r\n",
     "ab\n",
     skip0 + bad + "\n"},

    // Bare format.
    {"bare_empty_line", {"/B"}, "\n\n", "\n\n", "Bare Format Enabled\n"},
    {"bare_last_line_without_line_feed", {"/B"}, "abc", "abc\n", "Bare Format Enabled\n"},
    {"bare_crlf", {"/B"}, "a\r\nb\r\r\n", "a\nb\r\n", "Bare Format Enabled\n"},
    {"bare_nul_first", {"/B"}, "\0abc\nd\n"s, "\nd\n", "Bare Format Enabled\n"},
    {"bare_long_line",
     {"/B"},
     repeat('a', 509) + repeat('b', 91) + "\n",
     repeat('a', 509) + "\n" + repeat('b', 91) + "\n",
     "Bare Format Enabled\n"},
    {"bare_line_of_509",
     {"/B"},
     repeat('a', 509) + "\n",
     repeat('a', 509) + "\n\n",
     "Bare Format Enabled\n"},
    {"bare_record_of_300_whole",
     {"/B"},
     repeat('r', 300) + "\n",
     repeat('r', 300) + "\n",
     "Bare Format Enabled\n"},
    {"bare_ignores_skip",
     {"/S3", "/B"},
     "a,b\n",
     "a,b\n",
     "Skipping 3 Fields\nBare Format Enabled\n"},
    {"bare_ctrl_z",
     {"/B"},
     "a\n\x1A"
     "b\n",
     "a\n",
     "Bare Format Enabled\n"},

    // Failures of the streams.
    {"output_to_full_device",
     {"/S0"},
     "a,b,\n",
     "",
     skip0 + "Error Writing Output: No space left on device\n",
     2,
     InputFrom::bytes,
     OutputTo::full_device},
    {"output_closed",
     {"/S0"},
     "a,b,\n",
     "",
     skip0 + "Error Writing Output: Bad file descriptor\n",
     2,
     InputFrom::bytes,
     OutputTo::closed},
    {"input_a_directory",
     {"/S0"},
     "",
     "",
     skip0 + "Error Reading Input: Is a directory\n",
     2,
     InputFrom::directory},
    {"input_closed",
     {"/S0"},
     "",
     "",
     skip0 + "Error Reading Input: Bad file descriptor\n",
     2,
     InputFrom::closed},
    {"read_error_after_input_is_processed",
     {"/S0"},
     "a,b,\nc,d,\r\nhalf",
     "ab\ncd\n",
     skip0 + bad + "half" + "Error Reading Input: Connection reset by peer\n",
     2,
     InputFrom::reset_connection},
    {"read_and_write_failures_both_reported",
     {"/S0"},
     "a,b,\n",
     "",
     skip0 + "Error Reading Input: Connection reset by peer\n" +
         "Error Writing Output: No space left on device\n",
     2,
     InputFrom::reset_connection,
     OutputTo::full_device},
    {"output_closed_with_nothing_to_write",
     {"/S0"},
     "no comma\n",
     "",
     skip0 + bad + "no comma\n",
     0,
     InputFrom::bytes,
     OutputTo::closed},
    {"usage_touches_no_stream", {}, "", "", usage, 1, InputFrom::closed, OutputTo::closed},
    {"wildcards_not_expanded", {"*", "*.*", "*", "*"}, "a,b,\n", "ab\n", ""},
};

// GoogleTest finds this by the namespace of Case, so it must stay in the same one. It writes the
// bare name because PrintToStringParamName builds the test's name from this output.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Process : public testing::TestWithParam<Case> {};

// Runs one row of the table as a process of its own and compares everything it left behind. The
// checks are EXPECTs, so one run shows every difference at once instead of stopping at the first.
TEST_P(Process, GivesExactOutputErrorsAndStatus) {
    const Case& c = GetParam();
#ifdef _WIN32
    // Both skips come before the run, since the state these rows need cannot be set up on this
    // platform.
    if (c.output_to == OutputTo::full_device)
        GTEST_SKIP() << "Windows has no device that is always full";
    if (c.input_from == InputFrom::reset_connection)
        GTEST_SKIP() << "a standard handle cannot be a reset socket here";
#endif
    // The launch is filled by position too: arguments, input, where the input comes from, where
    // the output goes.
    const Outcome got = run_catpath({c.args, c.input, c.input_from, c.output_to});
    // Checked apart from the status, so that a tool ended by a signal is reported as such.
    EXPECT_EQ(got.signal, 0);
    // Compared ahead of the Windows branch because the output never holds a system reason and must
    // match exactly on every platform.
    EXPECT_EQ(got.out, native_line_breaks(c.out));
#ifdef _WIN32
    // Only the text after the last ": " differs by platform. For skip0 followed by "Error Writing
    // Output: Bad file descriptor", everything up to and including "Output: " is still compared
    // exactly, and the reason is only required to be there.
    if (has_system_reason(c)) {
        // The same message up to the reason, then a reason and a line end.
        const std::string before_reason =
            native_line_breaks(c.err.substr(0, c.err.rfind(": ") + 2));
        EXPECT_EQ(got.err.substr(0, before_reason.size()), before_reason);
        // More than three characters beyond the prefix: two are the CR LF, so the reason itself
        // has at least two.
        EXPECT_GT(got.err.size(), before_reason.size() + 3) << got.err;
        EXPECT_EQ(got.err.substr(got.err.size() - 2), "\r\n") << got.err;
        EXPECT_EQ(got.status, c.status);
        return;
    }
#endif
    // Elsewhere the messages match to the last byte, the system's reason included.
    EXPECT_EQ(got.err, native_line_breaks(c.err));
    EXPECT_EQ(got.status, c.status);
}

// Makes one test for each row, named after it, such as
// Table/Process.GivesExactOutputErrorsAndStatus/empty_input, so a single row can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Table, Process, testing::ValuesIn(cases),
                         testing::PrintToStringParamName());

} // namespace
