// Field extraction and bare format.
#include "fields.h"

#include "field_cutter.h"

// Binds the field cutter to the narrow search; bare format needs no search, so it cannot fail.
RecordParts extract_path_and_filename(PaddedText work_line, std::int32_t skip_fields) {
    return extract_path_and_filename_with<NarrowSearch>(work_line, skip_fields);
}

RecordParts make_bare_record(PaddedText work_line) {
    return {found_both, work_line, PaddedText()};
}
