// The record loop.
#include "run.h"

#include "fields.h"
#include "streams/check.h"

// Reports a bad record: its text, and its line feed if it has one.  Returns
// false once the messages' writer has kept an error.
[[gnu::noinline]] static bool report_bad_line(Writer& messages, std::string_view text,
                                              bool line_end) {
    messages.write("Bad line encountered: ", text, line_end ? "\n" : "");
    return messages.error() == 0;
}

// Every record costs the cursor's step, the field cutter and a copy into the
// output block, or a message.  A writer keeps an error only in a write of
// its own, so the loop asks only the writer it just used.
std::size_t cut_records(const RecordRegion& region, const RunOptions& options, Writer& output,
                        Writer& messages) {
    CATPATH_CHECK(output.error() == 0 && messages.error() == 0);
    const bool bare_format = options.bare_format;
    const std::int32_t skip_fields = options.skip_fields;
    RecordCursor records(region);
    Record record;
    while (records.next(record)) {
        const RecordParts parts = bare_format ? make_bare_record(record.text)
                                              : extract_path_and_filename(record.text, skip_fields);
        const bool written = parts.found == found_both
                                 ? output.write_line(parts.path_value, parts.filename_value)
                                 : report_bad_line(messages, record.text.view(), record.line_end);
        if (!written)
            break;
    }
    return records.consumed();
}

void run_record_loop(const RunOptions& options, RecordReader& input, Writer& output,
                     Writer& messages) {
    RecordRegion region;
    while (input.next_region(region)) {
        input.consume(cut_records(region, options, output, messages));
        if (output.error() != 0 || messages.error() != 0)
            break;
    }
}
