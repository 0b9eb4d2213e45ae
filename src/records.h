// Record processing: the loop over standard input, field extraction and
// bare format.
#pragma once

#include "command_line.h"
#include "text_stream.h"

#include <cstdint>
#include <string_view>

// The current record and the values cut from it.  All four view the reader's
// block: nothing is copied or allocated per record, and the views hold until
// the next record is read.  A value may be as long as the record.
struct RecordBuffers {
    std::string_view raw_line;       // the record as read, up to its first NUL
    std::string_view work_line;      // the text extraction cuts the values from
    std::string_view path_value;     // left as it was when not found
    std::string_view filename_value; // likewise
};

// Which values extraction found; a record is good only with both.
enum FoundParts : unsigned {
    found_none = 0,
    found_path = 1,
    found_filename = 2,
    found_both = found_path | found_filename,
};

// Passes over `skip_fields` fields of `work_line`, then cuts the path and the
// file name, each ended by a comma and stripped of leading spaces.  The 64
// bytes after `work_line` must be readable (the reader's block keeps them).
FoundParts extract_path_and_filename(RecordBuffers& buffers, std::int32_t skip_fields);

// Makes the whole record, less its own line feed, the path; the file name empty.
void make_bare_record(RecordBuffers& buffers);

// Fills `buffers` from one record: in bare format the whole record, else the
// path and file name.  Returns true when the record gives an output line
// (path_value then filename_value), false when it is a bad line (quote raw_line).
bool process_record(const Record& record, const RunOptions& options, RecordBuffers& buffers);

// Reads standard input to its end, writing one output line per good record
// and a message per bad one; closes the streams.  Returns the exit status:
// 0, or 2 when reading standard input failed.
int run_record_loop(const RunOptions& options);
