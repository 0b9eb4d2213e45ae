// The command line: the argument-count rule, the usage screen, and the
// switches /S, /B and /D read into RunOptions and announced.
#pragma once

#include "records/run_options.h"
#include "streams/writer.h"

#include <cstdint>

// Scans the arguments, announcing each recognised switch on `messages`.
// Returns false when the argument count is wrong and the usage screen was
// written instead.
bool parse_command_line(int argc, const char* const* argv, Writer& messages, RunOptions& options);

// Reads a /S count: leading white space, one optional sign, decimal digits up
// to the first other character; no digits give 0; clamped to 32 bits.
std::int32_t read_skip_count(const char* text);
