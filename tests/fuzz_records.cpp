// libFuzzer target: arbitrary bytes through the reader (in chunks of a size
// taken from the input) and the record processing, checked against the plain
// model.  The first 6 bytes choose the options:
//   byte 0: bit 0 bare format; bytes 1-4: skip_fields; byte 5: chunk size - 1.
#include "model.h"
#include "records.h"
#include "text_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ChunkSource {
    const std::string* data;
    std::size_t chunk;
    std::size_t position;
};

long read_chunk(void* source, char* buffer, std::size_t size, int*) {
    auto& src = *static_cast<ChunkSource*>(source);
    const std::size_t n = std::min({size, src.chunk, src.data->size() - src.position});
    std::memcpy(buffer, src.data->data() + src.position, n);
    src.position += n;
    return static_cast<long>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6)
        return 0;
    RunOptions options;
    options.bare_format = (data[0] & 1) != 0;
    std::memcpy(&options.skip_fields, data + 1, sizeof options.skip_fields);
    const std::string input(reinterpret_cast<const char*>(data) + 6, size - 6);
    ChunkSource source{&input, std::size_t{data[5]} + 1, 0};

    static std::vector<char> block(4096 + block_padding);
    InputStream in;
    input_open(in, read_chunk, &source, true, block.data(), block.size());
    std::string out, err;
    RecordBuffers buffers;
    Record record{};
    while (input_next_record(in, record)) {
        if (record.length == 0 || record.length > max_record_chars ||
            record.text_length > record.length)
            std::abort();
        if (process_record(record, options, buffers)) {
            out.append(buffers.path_value);
            out.append(buffers.filename_value);
            out += '\n';
        } else {
            err += "Bad line encountered: ";
            err.append(buffers.raw_line);
        }
    }
    const ModelResult expected = model_run(input, options.skip_fields, options.bare_format);
    if (out != expected.out || err != expected.err)
        std::abort();
    return 0;
}
