// The record loop over a regular file cut in pieces, on several workers at
// the same time, with the output of one record loop over the whole file.
#pragma once

#include "run.h"
#include "streams/piece_order.h"
#include "streams/piece_reader.h"

// Cuts the records of `file`, piece by piece (piece_reader.h), on up to
// `file.workers` workers: the calling thread and as many more threads as the
// system gives.  Writes to `output` and `messages` what run_record_loop
// writes for the same bytes, in the same order.  Returns how the last piece
// written ended: its read error, and where one pass over the file would
// leave its offset (within the file's size as it is at the end).
PieceEnd run_in_pieces(const RunOptions& options, const SplitFile& file, Writer& output,
                       Writer& messages, Kernels kernels = Kernels::widest);
