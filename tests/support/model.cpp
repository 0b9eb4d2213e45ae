/*
 * Computes the expected output and bad-line messages for an input held in one string. model_run
 * folds the input, cuts it into records, ends each at its first NUL, then either copies it or
 * takes two fields from it. Nothing is carried from one record to the next. cpp_literal stands
 * apart and only formats bytes as source text.
 */
#include "support/model.h"

#include <cctype>
#include <cstdio>

std::string model_fold(const std::string& input, bool ctrl_z_ends_input) {
    std::string raw = input;
    // Cutting comes before folding, so in "a\r\x1A\n" the CR has lost its line feed and stays.
    if (ctrl_z_ends_input) {
        const std::size_t ctrl_z = raw.find('\x1A');
        if (ctrl_z != std::string::npos)
            raw.resize(ctrl_z);
    }
    std::string folded;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Looks ahead in `raw`, so just one CR goes: "\r\r\n" becomes "\r\n".
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        folded += raw[i];
    }
    return folded;
}

std::vector<std::string> model_records(const std::string& folded) {
    std::vector<std::string> records;
    std::size_t i = 0;
    while (i < folded.size()) {
        std::string record;
        // The line feed counts towards the 509 bytes: 508 characters and a line feed make one
        // record, while 509 leave the line feed as a record of its own.
        while (i < folded.size() && record.size() < 509) {
            record += folded[i++];
            if (record.back() == '\n')
                break;
        }
        records.push_back(record);
    }
    return records;
}

// A line feed behind a NUL is cut off with the rest; without a NUL, npos keeps the whole record.
static std::string text_of(const std::string& record) {
    return record.substr(0, record.find('\0'));
}

// Drops spaces at the cursor, then takes the text up to the next comma as
// `value` and moves the cursor past that comma.  False when no comma is left.
static bool cut_field(const std::string& text, std::size_t& cursor, std::string& value) {
    while (cursor < text.size() && text[cursor] == ' ')
        ++cursor;
    const std::size_t end = text.find(',', cursor);
    if (end == std::string::npos)
        return false;
    // Trailing spaces stay: " p ,f" gives "p " and leaves the cursor at 4, on the f.
    value = text.substr(cursor, end - cursor);
    cursor = end + 1;
    return true;
}

ModelResult model_run(const std::string& input, std::int32_t skip_fields, bool bare_format) {
    ModelResult result;
    for (const std::string& record : model_records(model_fold(input))) {
        const std::string text = text_of(record);
        if (bare_format) {
            std::string line = text;
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            // Each record gets a line feed, even a piece of an overlong line that had none.
            result.out += line + "\n";
            continue;
        }
        std::size_t cursor = 0;
        // A negative count skips nothing. When commas run out, the cursor stays behind the last
        // one, so cut_field fails and the record is reported as bad.
        for (std::int64_t n = 0; n < skip_fields; ++n) {
            const std::size_t comma = text.find(',', cursor);
            if (comma == std::string::npos)
                break;
            cursor = comma + 1;
        }
        std::string path, name;
        if (!cut_field(text, cursor, path) || !cut_field(text, cursor, name)) {
            // The message ends with the record's own line feed; if the text has none, the next
            // message continues on the same line.
            result.err += "Bad line encountered: " + text;
            continue;
        }
        result.out += path + name + "\n";
    }
    return result;
}

std::string cpp_literal(const std::string& bytes) {
    std::string literal = "\"";
    bool after_hex = false;
    for (const char c : bytes) {
        // char may be signed, and isxdigit is undefined for negative values other than EOF.
        const auto u = static_cast<unsigned char>(c);
        const bool hex_digit = std::isxdigit(u) != 0;
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (c == '\n') {
            literal += "\\n";
        } else if (c == '\r') {
            literal += "\\r";
        } else if (c == '\t') {
            literal += "\\t";
        } else if (u < 32 || u >= 127) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            literal += escaped;
            after_hex = true;
            // Skips the reset below, so `after_hex` is still set for the next byte.
            continue;
        } else {
            if (after_hex && hex_digit)
                literal += "\" \""; // a hex escape would swallow this digit
            literal += c;
        }
        after_hex = false;
    }
    // The s suffix makes a std::string with its length, so an escaped NUL does not end the text.
    return literal + "\"s";
}
