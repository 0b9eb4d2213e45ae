// Field extraction and bare format.
#include "fields.h"

#include "streams/byte_search.h"

// The byte at the text's end may be looked at: its padding is readable.
static std::size_t skip_spaces(PaddedText line, std::size_t cursor) {
    while (line[cursor] == ' ' && cursor < line.size())
        ++cursor;
    return cursor;
}

RecordParts extract_path_and_filename(PaddedText work_line, std::int32_t skip_fields) {
    RecordParts parts;
    std::size_t cursor = 0;
    // Once no comma is left, later passes would not move the cursor either.
    for (std::int32_t i = 0; i < skip_fields; ++i) {
        const std::size_t comma = find_byte(work_line, cursor, ',');
        if (comma >= work_line.size())
            break;
        cursor = comma + 1;
    }
    cursor = skip_spaces(work_line, cursor);
    std::size_t comma = find_byte(work_line, cursor, ',');
    if (comma >= work_line.size())
        return parts;
    parts.path_value = work_line.part(cursor, comma - cursor);
    parts.found = found_path;

    cursor = skip_spaces(work_line, comma + 1);
    comma = find_byte(work_line, cursor, ',');
    if (comma >= work_line.size())
        return parts;
    parts.filename_value = work_line.part(cursor, comma - cursor);
    parts.found = found_both;
    return parts;
}

RecordParts make_bare_record(PaddedText work_line) {
    return {found_both, work_line, PaddedText()};
}
