// The record loop over a regular file cut in pieces, on several workers at
// the same time, with the output of one record loop over the whole file.
#pragma once

#include "piece_order.h"
#include "piece_reader.h"
#include "records/run.h"

#include <cstddef>

// The most workers a run starts, however many processors it may use: past
// them the one stream of output, written in order, and the memory's
// bandwidth bound the run, not the processors (docs/performance.md).
constexpr std::size_t max_workers = 8;

// The pool holds a spool for each worker and this many more, so that a
// worker that finishes a piece before its turn goes on with the next.
constexpr std::size_t spools_beyond_workers = 2;

// What the one allocation of a run in pieces takes with `workers` workers:
// each worker's state and reader buffer, and the pool's spools.  Touched
// only as far as they fill; all a run in pieces holds beyond one pass.
std::size_t run_memory_bytes(const SplitFile& file, std::size_t workers);

// Cuts the records of `file`, piece by piece (piece_reader.h), on up to
// `file.workers` workers (at most max_workers, and no more than there are
// pieces): the calling thread and as many more threads as the system
// gives.  Writes to `output` and `messages` what run_record_loop writes for
// the same bytes, in the same order, and sets `end` to how the last piece
// written ended: its read error, and where one pass over the file would
// leave its offset (within the file's size as it is at the end).  False,
// with nothing read or written, when the system refuses the memory or
// every helper thread the run needs: the caller then reads the file as one
// pass.
bool run_in_pieces(const RunOptions& options, const SplitFile& file, Writer& output,
                   Writer& messages, PieceEnd& end, Kernels kernels = Kernels::widest);
