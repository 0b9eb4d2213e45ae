// The record loop.
#include "run.h"

#include "fields.h"
#include "streams/check.h"

namespace {

// Reports a bad record: the record as read, up to its first NUL, so its
// line end (as a line break) only when no NUL stands before it.  Returns
// false once the messages' writer has kept an error.
[[gnu::noinline]] bool report_bad_line(Writer::Fill& messages, PaddedText text,
                                       bool line_end_before_nul) {
    static constexpr PaddedLiteral bad_line("Bad line encountered: ");
    return messages.write_padded(bad_line.text(), text, line_end_before_nul);
}

// Every record costs the cursor's step, the field cutter (none in bare
// format) and a copy into the output block, or a message.  The loop is
// compiled for each format, and holds the writers' places for the region.
// A writer keeps an error only in a write of its own, so the loop asks only
// the writer it just used.
template <class Search, bool bare_format>
std::size_t cut_records_with(const RecordRegion& region, std::int32_t skip_fields, Writer& output,
                             Writer& messages) {
    CATPATH_CHECK(output.error() == 0 && messages.error() == 0);
    RecordCursor records(region);
    Writer::Fill lines(output), reports(messages);
    Record record;
    do {
        while (records.next(record)) {
            const RecordParts parts =
                bare_format ? make_bare_record(record.text)
                            : extract_path_and_filename<Search>(record.text, skip_fields);
            const bool written =
                parts.found == found_both
                    ? lines.write_line<Search>(parts.path_value, parts.filename_value)
                    : report_bad_line(reports, record.text, record.line_end_before_nul);
            if (!written)
                return records.consumed();
        }
    } while (records.past_nul());
    return records.consumed();
}

// The same loop compiled for the wide kernels, a function for each format:
// the searches and the copies of the lines take 32 bytes at a time.
template <bool bare_format>
CATPATH_WIDE_CODE [[gnu::flatten]] std::size_t cut_records_wide(const RecordRegion& region,
                                                                std::int32_t skip_fields,
                                                                Writer& output, Writer& messages) {
    return cut_records_with<WideSearch, bare_format>(region, skip_fields, output, messages);
}

} // namespace

std::size_t cut_records(const RecordRegion& region, const RunOptions& options, Writer& output,
                        Writer& messages, Kernels kernels) {
    const std::int32_t skip = options.skip_fields;
    if (kernels == Kernels::widest && cpu_has_wide_kernels())
        return options.bare_format ? cut_records_wide<true>(region, skip, output, messages)
                                   : cut_records_wide<false>(region, skip, output, messages);
    return options.bare_format
               ? cut_records_with<NarrowSearch, true>(region, skip, output, messages)
               : cut_records_with<NarrowSearch, false>(region, skip, output, messages);
}

void run_record_loop(const RunOptions& options, RecordReader& input, Writer& output,
                     Writer& messages, Kernels kernels) {
    RecordRegion region;
    while (input.next_region(region)) {
        input.consume(cut_records(region, options, output, messages, kernels));
        if (output.error() != 0 || messages.error() != 0)
            break;
    }
}
