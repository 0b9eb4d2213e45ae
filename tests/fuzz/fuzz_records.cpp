// libFuzzer target: arbitrary bytes through the reader (in chunks of a size
// taken from the input), the record loop and the writers, and again as a
// file cut in tiny pieces on several workers, each checked against the plain
// model.  The first 6 bytes choose the options:
//   byte 0: bit 0 bare format, bit 1 the narrow kernels (else the widest this
//   processor runs), bits 2-3 pieces of 64 to 256 bytes, bits 4-5 one to
//   four workers; bytes 1-4: skip_fields; byte 5: chunk size - 1.
#include "pieces/piece_run.h"
#include "records/run.h"
#include "streams/reader.h"

#include "support/memory_input.h"
#include "support/model.h"
#include "support/sink.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6)
        return 0;
    RunOptions options;
    options.bare_format = (data[0] & 1) != 0;
    std::memcpy(&options.skip_fields, data + 1, sizeof options.skip_fields);
    const std::string input(reinterpret_cast<const char*>(data) + 6, size - 6);
    StreamedBytes source(input, std::size_t{data[5]} + 1);

    static std::vector<char> block(reader_buffer_bytes(3008, stripe_bytes));
    RecordReader in(read_memory, &source.stream, true, block.data(), block.size(), stripe_bytes);
    // Small output blocks, so that lines straddle block ends.
    Captured out(300), err(200);
    const Kernels kernels = (data[0] & 2) != 0 ? Kernels::narrow : Kernels::widest;
    run_record_loop(options, in, out.writer, err.writer, kernels);
    const ModelResult expected = model_run(input, options.skip_fields, options.bare_format);
    if (out.flushed() != expected.out || err.flushed() != expected.err)
        std::abort();

    // The same bytes as a file in pieces; blocks of a few lines, so that
    // workers wait for their pieces' turns.
    MemoryFile file(input);
    const SplitFile split{.read_at = read_memory_at,
                          .size_now = memory_file_size,
                          .file = &file,
                          .start = 0,
                          .size = static_cast<std::int64_t>(input.size()),
                          .piece_bytes = stripe_bytes * (1u + ((data[0] >> 2) & 3u)),
                          .workers = 1u + ((data[0] >> 4) & 3u),
                          .read_bytes = stripe_bytes,
                          .read_alignment = stripe_bytes,
                          .spool_output_bytes = 100,
                          .spool_message_bytes = 60};
    Captured shared_out(300), shared_err(200);
    PieceEnd end;
    if (!run_in_pieces(options, split, shared_out.writer, shared_err.writer, end, kernels) ||
        shared_out.flushed() != expected.out || shared_err.flushed() != expected.err ||
        end.read_error != 0)
        std::abort();
    return 0;
}
