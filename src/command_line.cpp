// catpath: cuts a path and a file name out of two consecutive comma-separated
// fields of every line of standard input and writes them joined.
#include "command_line.h"

#include "records.h"
#include "text_stream.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

void show_usage() {
    write_message("CATPATH Version 2.0: 11/01\n\n");
    write_message("Usage: CATPATH [/S<fields-to-skip>] [/B]\n");
    write_message("    This utility reads a comma-delimited file from stdin, parses out a path\n");
    write_message("    and filename from the specified fields, and writes the combined file &\n");
    write_message("    path in one string to the output.\n");
    write_message("    Options are:\n");
    write_message("       /S#   Skips the first # fields in the input file.\n");
    write_message("       /B    Use Bare (No Commas) Format; Overrides other Switches.\n");
}

std::int32_t read_skip_count(const char* text) {
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int32_t>::min();
    // Leading blanks can only come from a quoted argument such as "/S 3"; an unquoted 3 would be
    // an argument of its own.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    // The sign is noted before the pointer moves past it. Only one is taken: in "--5" the second
    // '-' ends the number before any digit, giving 0.
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    std::int64_t value = 0; // grows no further than one step past the 32-bit range
    for (; *text >= '0' && *text <= '9'; ++text) {
        // The test comes before the multiplication, so the value may pass the 32-bit limit once
        // and then stays put. 2147483648 is reached in full, and the clamps below can still tell
        // that it is too large.
        if (value <= most)
            value = value * 10 + (*text - '0');
    }
    // Negating in 64 bits cannot overflow, and doing it before the clamps lets -2147483648 through
    // unchanged.
    if (negative)
        value = -value;
    if (value > most)
        return static_cast<std::int32_t>(most);
    if (value < least)
        return static_cast<std::int32_t>(least);
    return static_cast<std::int32_t>(value);
}

static bool is_letter(const char* text, char upper) {
    // Adding 'a' - 'A' turns the capital into its small letter, so callers pass capitals only: 'B'
    // matches "B" and "b" but not "BB".
    return (text[0] == upper || text[0] == upper + ('a' - 'A')) && text[1] == '\0';
}

static void announce_skip(std::int32_t count) {
    char digits[16];
    // The buffer holds the 11 characters of the longest count, so the error result needs no check;
    // the text has no NUL and is passed on by its length.
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    write_message("Skipping ", std::string_view(digits, static_cast<std::size_t>(end - digits)),
                  " Fields\n");
}

bool parse_command_line(int argc, const char* const* argv, RunOptions& options) {
    // With no arguments at all argc is 1, which shows the usage screen instead of reading standard
    // input.
    if (argc < 2 || argc > 5) {
        show_usage();
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '/' && arg[0] != '-')
            continue;
        const char* rest = arg + 1;
        if (rest[0] == 'S' || rest[0] == 's') {
            options.skip_fields = read_skip_count(rest + 1);
            announce_skip(options.skip_fields);
        }
        // This switch is announced but sets nothing in the options.
        if (is_letter(rest, 'D'))
            write_message("Debug Mode On\n");
        if (is_letter(rest, 'B')) {
            write_message("Bare Format Enabled\n");
            options.bare_format = true;
        }
    }
    return true;
}

#ifdef _WIN32
// Arguments reach main as the C runtime splits them, with no wildcard expansion.
extern "C" {
// C linkage keeps the name unmangled, so that the C runtime's own reference to it finds this
// definition.
int _dowildcard = 0;
}
#endif

int main(int argc, char** argv) {
    streams_open();
    RunOptions options;
    if (!parse_command_line(argc, argv, options)) {
        // The usage screen went out as messages, so they are finished on this path too before the
        // exit with status 1.
        finish_messages();
        return 1;
    }
    // The status is held in a variable so that the messages are finished after the last record and
    // before the process returns it.
    const int status = run_record_loop(options);
    finish_messages();
    return status;
}
