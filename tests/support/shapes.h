// Inputs of the shapes that put a file read in pieces to the test: line
// feeds far apart or none at all, lines at the record limit across the
// split points, and an ordinary listing, each laid out around pieces of a
// given size, so that the unit tests' tiny pieces and the tool's own meet
// the same shapes.
#pragma once

#include "support/listing.h"

#include <cstddef>
#include <ostream>
#include <string>

enum class Shape {
    cr_only,          // listing lines ended by a lone CR: no line feed at all
    one_line,         // "a," over and over
    all_nul,          // NULs only, as a sparse file reads
    long_lines,       // two pieces of listing lines, then a line of three pieces
    near_limit_lines, // lines of 508, 509 and 510 characters, LF and CR LF in turn
    listing,          // an ordinary listing with a bad line now and then
};

struct NamedShape {
    const char* name;
    Shape shape;
};

inline void PrintTo(const NamedShape& shape, std::ostream* os) {
    *os << shape.name;
}

inline constexpr NamedShape every_shape[] = {
    {"cr_only", Shape::cr_only},
    {"one_line", Shape::one_line},
    {"all_nul", Shape::all_nul},
    {"long_lines", Shape::long_lines},
    {"near_limit_lines", Shape::near_limit_lines},
    {"listing", Shape::listing},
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
    case Shape::listing:
        text = listing(bytes / 36 + 1, 7);
        break;
    }
    return text;
}
