// The record loop: every record of the input, cut or passed through, then
// written as an output line or reported as a bad line.
#pragma once

#include "fields.h"
#include "run_options.h"
#include "streams/reader.h"
#include "streams/writer.h"

// What one record gives under the options: in bare format the whole record,
// else its path and file name.  The record's text ends at its first NUL.
RecordParts process_record(const Record& record, const RunOptions& options);

// Reads `input` to its end, writing an output line to `output` for every good
// record and a bad-line message to `messages` for every other.  Stops early
// when either writer has kept an error.
void run_record_loop(const RunOptions& options, RecordReader& input, Writer& output,
                     Writer& messages);
