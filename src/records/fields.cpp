// Field extraction and bare format.
#include "fields.h"

#include "streams/byte_scan.h"

static std::size_t skip_spaces(PaddedText line, std::size_t cursor) {
    while (cursor < line.size() && line[cursor] == ' ')
        ++cursor;
    return cursor;
}

RecordParts extract_path_and_filename(PaddedText work_line, CommaBits comma_bits,
                                      std::int32_t skip_fields) {
    RecordParts parts;
    CommaScan commas(comma_bits, work_line.size());
    std::size_t cursor = 0;
    // Once no comma is left, later passes would not move the cursor either.
    for (std::int32_t i = 0; i < skip_fields; ++i) {
        const std::size_t comma = commas.next();
        if (comma == CommaScan::none)
            break;
        cursor = comma + 1;
    }
    // Spaces hold no comma, so the next comma is still the next one at or
    // after the cursor.
    cursor = skip_spaces(work_line, cursor);
    std::size_t comma = commas.next();
    if (comma == CommaScan::none)
        return parts;
    parts.path_value = work_line.part(cursor, comma - cursor);
    parts.found = found_path;

    cursor = skip_spaces(work_line, comma + 1);
    comma = commas.next();
    if (comma == CommaScan::none)
        return parts;
    parts.filename_value = work_line.part(cursor, comma - cursor);
    parts.found = found_both;
    return parts;
}

RecordParts make_bare_record(PaddedText work_line) {
    std::size_t length = work_line.size();
    if (length > 0 && work_line[length - 1] == '\n')
        --length;
    return {found_both, work_line.first(length), PaddedText()};
}
