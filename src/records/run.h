// The record loop: every record of the input, cut or passed through, then
// written as an output line or reported as a bad line.
#pragma once

#include "run_options.h"
#include "streams/reader.h"
#include "streams/writer.h"

#include <cstddef>

// Which kernels cut the records: the widest this processor runs, or the
// narrow ones, which run everywhere (for tests on a processor that has
// wider ones).
enum class Kernels { widest, narrow };

// Cuts the whole records at the front of `region`: writes an output line to
// `output` for every good one and a bad-line message to `messages` for every
// other.  Returns the bytes the records took.  Stops early, after the record
// that made it, when either writer has kept an error.
std::size_t cut_records(const RecordRegion& region, const RunOptions& options, Writer& output,
                        Writer& messages, Kernels kernels = Kernels::widest);

// Reads `input` to its end, cutting the records of each region it hands out.
// Stops early when either writer has kept an error.
void run_record_loop(const RunOptions& options, RecordReader& input, Writer& output,
                     Writer& messages, Kernels kernels = Kernels::widest);
