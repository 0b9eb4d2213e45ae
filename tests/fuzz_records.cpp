// libFuzzer target: arbitrary bytes through the reader (in chunks of a size
// taken from the input), the record loop and the writers, and again as a
// file cut in tiny pieces on several workers, each checked against the plain
// model.  The first 6 bytes choose the options:
//   byte 0: bit 0 bare format, bit 1 the narrow kernels (else the widest this
//   processor runs), bits 2-3 pieces of 64 to 256 bytes, bits 4-5 one to
//   four workers; bytes 1-4: skip_fields; byte 5: chunk size - 1.
#include "memory_file.h"
#include "memory_source.h"
#include "model.h"
#include "records/piece_run.h"
#include "records/run.h"
#include "streams/reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool append_to(void* sink, const char* data, std::size_t size, int*) {
    static_cast<std::string*>(sink)->append(data, size);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6)
        return 0;
    RunOptions options;
    options.bare_format = (data[0] & 1) != 0;
    std::memcpy(&options.skip_fields, data + 1, sizeof options.skip_fields);
    const std::string input(reinterpret_cast<const char*>(data) + 6, size - 6);
    MemorySource source{input, std::size_t{data[5]} + 1};

    static std::vector<char> block(4096 + text_padding);
    RecordReader in(read_memory, &source, true, block.data(), block.size(), piece_bytes);
    // Small output blocks, so that lines straddle block ends.
    std::string out, err;
    char out_block[300], err_block[200];
    Writer output(append_to, &out, out_block, sizeof out_block, LineEnd::lf, Flush::at_block_end);
    Writer messages(append_to, &err, err_block, sizeof err_block, LineEnd::lf, Flush::at_block_end);
    const Kernels kernels = (data[0] & 2) != 0 ? Kernels::narrow : Kernels::widest;
    run_record_loop(options, in, output, messages, kernels);
    output.flush();
    messages.flush();
    const ModelResult expected = model_run(input, options.skip_fields, options.bare_format);
    if (out != expected.out || err != expected.err)
        std::abort();

    // The same bytes as a file in pieces; blocks of a few lines, so that
    // workers wait for their pieces' turns.
    MemoryFile file(input);
    const SplitFile split{read_memory_at,
                          &file,
                          0,
                          static_cast<std::int64_t>(input.size()),
                          piece_bytes * (1u + ((data[0] >> 2) & 3u)),
                          1u + ((data[0] >> 4) & 3u),
                          piece_bytes,
                          piece_bytes,
                          100,
                          60};
    out.clear();
    err.clear();
    Writer shared_output(append_to, &out, out_block, sizeof out_block, LineEnd::lf,
                         Flush::at_block_end);
    Writer shared_messages(append_to, &err, err_block, sizeof err_block, LineEnd::lf,
                           Flush::at_block_end);
    const PieceEnd end = run_in_pieces(options, split, shared_output, shared_messages, kernels);
    shared_output.flush();
    shared_messages.flush();
    if (out != expected.out || err != expected.err || end.read_error != 0)
        std::abort();
    return 0;
}
