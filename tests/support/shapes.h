// Inputs of the shapes that put a file read in pieces to the test: line
// feeds far apart or none at all, lines at the record limit across the
// split points, line feeds just before, at and just after every split
// point, and an ordinary listing, each laid out around pieces of a given
// size (from the file's start), so that the unit tests' tiny pieces and the
// tool's own meet the same shapes.
#pragma once

#include "support/listing.h"

#include <cstddef>
#include <ostream>
#include <string>

enum class Shape {
    cr_only,             // listing lines ended by a lone CR: no line feed at all
    one_line,            // "a," over and over
    all_nul,             // NULs only, as a sparse file reads
    long_lines,          // two pieces of listing lines, then a line of three pieces
    near_limit_lines,    // lines of 508, 509 and 510 characters, LF and CR LF one after the other
    lf_two_before_split, // lines of a piece each, their line feeds two bytes before the split
                         // points
    lf_before_split,     // the same, the line feeds a byte before the split points
    lf_at_split,         // the same, the line feeds at the split points
    lf_after_split,      // the same, the line feeds a byte after the split points
    lf_far_after_split,  // the same, the line feeds a 128th of a piece and a byte after them
    listing,             // an ordinary listing with a bad line now and then
};

struct NamedShape {
    const char* name;
    Shape shape;
    // The most its positional reads deliver in pieces, in times the bytes
    // read as one pass, besides an alignment a piece (or two, with pieces
    // of a few alignments), where the leads of pieces are read by both
    // their readers: at most twice, and hardly more than once where the
    // line feeds stand at the split points.
    double most_read;
};

// The same where the leads are read once and shared, as from a file opened
// for direct access: each byte read hardly more than once, whatever the
// shape.
inline constexpr double most_read_sharing_leads = 1.05;

inline void PrintTo(const NamedShape& shape, std::ostream* os) {
    *os << shape.name;
}

inline constexpr NamedShape every_shape[] = {
    {"cr_only", Shape::cr_only, 2},
    {"one_line", Shape::one_line, 2},
    {"all_nul", Shape::all_nul, 2},
    {"long_lines", Shape::long_lines, 2},
    {"near_limit_lines", Shape::near_limit_lines, 2},
    {"lf_two_before_split", Shape::lf_two_before_split, 2},
    {"lf_before_split", Shape::lf_before_split, 1.05},
    {"lf_at_split", Shape::lf_at_split, 1.05},
    {"lf_after_split", Shape::lf_after_split, 1.05},
    {"lf_far_after_split", Shape::lf_far_after_split, 1.05},
    {"listing", Shape::listing, 2},
};

// About `bytes` bytes of `shape`, for pieces of `piece_bytes`.
inline std::string shaped_input(Shape shape, std::size_t bytes, std::size_t piece_bytes) {
    std::string text;
    auto repeat = [&](const std::string& unit, std::size_t until) {
        while (text.size() < until)
            text += unit;
    };
    switch (shape) {
    case Shape::cr_only:
        for (std::size_t i = 0; text.size() < bytes; ++i) {
            std::string line = listing_line(i);
            line.pop_back(); // its LF: the CR alone ends it
            text += line;
        }
        break;
    case Shape::one_line:
        repeat("a,", bytes);
        break;
    case Shape::all_nul:
        text.assign(bytes, '\0');
        break;
    case Shape::long_lines:
        for (std::size_t i = 0; text.size() < bytes; ++i) {
            for (const std::size_t lines_end = text.size() + 2 * piece_bytes;
                 text.size() < lines_end; ++i)
                text += listing_line(i);
            repeat("a,", text.size() + 3 * piece_bytes);
            text += "\n";
        }
        break;
    case Shape::near_limit_lines:
        for (std::size_t i = 0; text.size() < bytes; ++i) {
            std::string line = std::to_string(i) + ",/srv/data/,name" + std::to_string(i) + ",";
            line.resize(508 + i % 3, 'c');
            text += line + (i % 2 ? "\r\n" : "\n");
        }
        break;
    case Shape::lf_two_before_split:
    case Shape::lf_before_split:
    case Shape::lf_at_split:
    case Shape::lf_after_split:
    case Shape::lf_far_after_split: {
        // A line of fields, each ended by a comma, and `length` bytes
        // before its line feed.
        auto line_of = [&](std::size_t length) {
            std::string fields;
            while (fields.size() < length)
                fields += "0,/srv/data/,name,";
            fields.resize(length);
            text += fields + "\n";
        };
        // The first line feed: where the shape puts it past the first
        // split point (negative: before it).
        const std::ptrdiff_t past = shape == Shape::lf_two_before_split ? -2
                                    : shape == Shape::lf_before_split   ? -1
                                    : shape == Shape::lf_at_split       ? 0
                                    : shape == Shape::lf_after_split
                                        ? 1
                                        : static_cast<std::ptrdiff_t>(piece_bytes / 128 + 1);
        line_of(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(piece_bytes) + past));
        while (text.size() < bytes)
            line_of(piece_bytes - 1);
        break;
    }
    case Shape::listing:
        text = listing(bytes / 36 + 1, 7);
        break;
    }
    return text;
}
