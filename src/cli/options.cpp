// The option scan and the usage screen.
#include "options.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

// Writes the usage screen; its banner names the project's version.
static void show_usage(Writer& messages) {
    messages.write("CATPATH Version " CATPATH_VERSION ": 11/01\n\n");
    messages.write("Usage: CATPATH [/S<fields-to-skip>] [/B]\n");
    messages.write("    This utility reads a comma-delimited file from stdin, parses out a path\n");
    messages.write("    and filename from the specified fields, and writes the combined file &\n");
    messages.write("    path in one string to the output.\n");
    messages.write("    Options are:\n");
    messages.write("       /S#   Skips the first # fields in the input file.\n");
    messages.write("       /B    Use Bare (No Commas) Format; Overrides other Switches.\n");
}

std::int32_t read_skip_count(const char* text) {
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int32_t>::min();
    // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
    // return.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    std::int64_t value = 0; // grows no further than one step past the 32-bit range
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Digits past the range are still consumed but no longer added: for 99999999999 the value
        // stops at 9999999999 and is clamped below. The largest value possible here, 2147483647 *
        // 10 + 9, fits easily in 64 bits.
        if (value <= most)
            value = value * 10 + (*text - '0');
    }
    // The sign goes on before the clamp because the range is lopsided: -2147483648 is kept, while
    // 2147483648 becomes 2147483647.
    if (negative)
        value = -value;
    if (value > most)
        return static_cast<std::int32_t>(most);
    if (value < least)
        return static_cast<std::int32_t>(least);
    return static_cast<std::int32_t>(value);
}

static bool is_letter(const char* text, char upper) {
    // The letter must be the whole text, so "/Bx" is no switch. For a lone "/" the first test
    // fails on the NUL and text[1] is not read.
    return (text[0] == upper || text[0] == upper + ('a' - 'A')) && text[1] == '\0';
}

static void announce_skip(Writer& messages, std::int32_t count) {
    char digits[16];
    // The longest count, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room. to_chars writes no NUL, hence the length taken from its end pointer.
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    messages.write("Skipping ", std::string_view(digits, static_cast<std::size_t>(end - digits)),
                   " Fields\n");
}

bool parse_command_line(int argc, const char* const* argv, Writer& messages, RunOptions& options) {
    // argc includes the program's name, so one to four arguments are accepted.
    if (argc < 2 || argc > 5) {
        show_usage(messages);
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Other arguments, empty ones included, are passed over without a message, though they
        // count towards the limit above.
        if (arg[0] != '/' && arg[0] != '-')
            continue;
        const char* rest = arg + 1;
        // Only the first letter is tested, since the count follows it directly: "/S2" gives 2, a
        // bare "/S" gives 0. A later /S replaces an earlier one.
        if (rest[0] == 'S' || rest[0] == 's') {
            options.skip_fields = read_skip_count(rest + 1);
            announce_skip(messages, options.skip_fields);
        }
        if (is_letter(rest, 'D'))
            messages.write("Debug Mode On\n");
        if (is_letter(rest, 'B')) {
            messages.write("Bare Format Enabled\n");
            options.bare_format = true;
        }
    }
    return true;
}
