// A deliberately plain model of the record rules, for differential tests:
// the whole input is folded first, then cut into records one at a time, and
// each record is handled with a plain cursor.  It shares no code with the tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModelResult {
    std::string out; // standard output, LF line ends
    std::string err; // bad-line messages only, LF line ends
};

// Ctrl-Z ends the input (unless from a terminal); then CR LF reads as LF.
std::string model_fold(const std::string& input, bool ctrl_z_ends_input = true);

// Records as one bounded line read each delivers them.
std::vector<std::string> model_records(const std::string& folded);

ModelResult model_run(const std::string& input, std::int32_t skip_fields, bool bare_format);

// `bytes` as a C++ string literal that can be pasted into a test table.
std::string cpp_literal(const std::string& bytes);
