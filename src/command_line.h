// The entry and its command line: the argument-count rule, the usage
// screen, and the switches /S, /B and /D read into RunOptions.
#pragma once

#include <cstdint>

struct RunOptions {
    std::int32_t skip_fields = 0; // leading fields to pass over; none when 0 or less
    bool bare_format = false;     // pass every record through whole
};

// Scans the arguments, announcing each recognised switch on standard error.
// Returns false when the argument count is wrong and the usage screen was shown.
bool parse_command_line(int argc, const char* const* argv, RunOptions& options);

// Writes the usage screen to standard error.
void show_usage();

// Reads a /S count: leading white space, one optional sign, decimal digits up
// to the first other character; no digits give 0; clamped to 32 bits.
std::int32_t read_skip_count(const char* text);
