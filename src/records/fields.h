// Cutting the path and the file name out of one record, and bare format.
// The field cutter takes the search it steps with (NarrowSearch, or
// WideSearch in code compiled for it: see kernels.h).
#pragma once

#include "streams/byte_search.h"
#include "streams/padded_text.h"

#include <cstdint>

// Which values were found; a record is good only with both.
enum FoundParts : unsigned {
    found_none = 0,
    found_path = 1,
    found_filename = 2,
    found_both = found_path | found_filename,
};

// What one record gives.  The values are parts of the record's text, so
// nothing is copied; they hold as long as the record does.  A value that was
// not found is empty.
struct RecordParts {
    FoundParts found = found_none;
    PaddedText path_value;
    PaddedText filename_value;
};

// Spaces from `cursor` on; the byte at the text's end may be looked at: its
// padding is readable.
inline std::size_t skip_spaces(PaddedText text, std::size_t cursor) {
    while (text[cursor] == ' ' && cursor < text.size())
        ++cursor;
    return cursor;
}

// Passes over `skip_fields` fields of `text`, a record's text (none when
// zero or less), then cuts the path and the file name, each ended by a
// comma and stripped of leading spaces.  Whatever follows the file name's
// comma plays no part.
// `Skip` is a count known only at run time, or one fixed when compiled
// (std::integral_constant), which lets the loop over the fields passed
// over unroll.
template <class Search = NarrowSearch, class Skip = std::int32_t>
RecordParts extract_path_and_filename(PaddedText text, Skip skip_fields) {
    RecordParts parts;
    std::size_t cursor = 0;
    // Once no comma is left, later passes would not move the cursor, and
    // the path would find none either: nothing is found.
    for (std::int32_t left = skip_fields; left > 0; --left) {
        const std::size_t comma = find_byte<Search>(text, cursor, ',');
        if (comma >= text.size())
            return parts;
        cursor = comma + 1;
    }
    cursor = skip_spaces(text, cursor);
    std::size_t comma = find_byte<Search>(text, cursor, ',');
    if (comma >= text.size())
        return parts;
    parts.path_value = text.part(cursor, comma - cursor);
    parts.found = found_path;

    cursor = skip_spaces(text, comma + 1);
    comma = find_byte<Search>(text, cursor, ',');
    if (comma >= text.size())
        return parts;
    parts.filename_value = text.part(cursor, comma - cursor);
    parts.found = found_both;
    return parts;
}

// The record's text whole as the path (its line end is not part of it); the
// file name empty.  Found is always found_both: in bare format no record is
// bad.
inline RecordParts make_bare_record(PaddedText text) {
    return {found_both, text, PaddedText()};
}
