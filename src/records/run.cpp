// The record loop.
#include "run.h"

RecordParts process_record(const Record& record, const RunOptions& options) {
    const PaddedText work_line = record.text();
    if (options.bare_format)
        return make_bare_record(work_line);
    return extract_path_and_filename(work_line, record.commas, options.skip_fields);
}

void run_record_loop(const RunOptions& options, RecordReader& input, Writer& output,
                     Writer& messages) {
    Record record{};
    while (input.next(record)) {
        const RecordParts parts = process_record(record, options);
        if (parts.found == found_both)
            output.write_line(parts.path_value, parts.filename_value);
        else
            messages.write("Bad line encountered: ", record.text().view());
        if (output.error() != 0 || messages.error() != 0)
            break;
    }
}
