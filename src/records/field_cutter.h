// The field cutter over any search (NarrowSearch, or WideSearch in code
// compiled for it): fields.cpp compiles it for the narrow search, the record
// loop for both.
#pragma once

#include "fields.h"
#include "streams/byte_search.h"

// Spaces from `cursor` on; the byte at the text's end may be looked at: its
// padding is readable.
inline std::size_t skip_spaces(PaddedText line, std::size_t cursor) {
    while (line[cursor] == ' ' && cursor < line.size())
        ++cursor;
    return cursor;
}

template <class Search>
RecordParts extract_path_and_filename_with(PaddedText work_line, std::int32_t skip_fields) {
    RecordParts parts;
    std::size_t cursor = 0;
    // Once no comma is left, later passes would not move the cursor either.
    for (std::int32_t i = 0; i < skip_fields; ++i) {
        const std::size_t comma = find_byte<Search>(work_line, cursor, ',');
        if (comma >= work_line.size())
            break;
        cursor = comma + 1;
    }
    cursor = skip_spaces(work_line, cursor);
    std::size_t comma = find_byte<Search>(work_line, cursor, ',');
    if (comma >= work_line.size())
        return parts;
    parts.path_value = work_line.part(cursor, comma - cursor);
    parts.found = found_path;

    cursor = skip_spaces(work_line, comma + 1);
    comma = find_byte<Search>(work_line, cursor, ',');
    if (comma >= work_line.size())
        return parts;
    parts.filename_value = work_line.part(cursor, comma - cursor);
    parts.found = found_both;
    return parts;
}
