// Cutting the path and the file name out of one record, and bare format.
#pragma once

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

// Passes over `skip_fields` fields of `work_line`, a record's text (none
// when zero or less), then cuts the path and the file name, each ended by a
// comma and stripped of leading spaces.  Whatever follows the file name's
// comma plays no part.
RecordParts extract_path_and_filename(PaddedText work_line, std::int32_t skip_fields);

// The record's text whole as the path (its line end is not part of it); the
// file name empty.  Found is always found_both: in bare format no record is
// bad.
RecordParts make_bare_record(PaddedText work_line);
