// The record loop.
#include "run.h"

#include "fields.h"
#include "streams/check.h"

#include <type_traits>

namespace {

// Reports a bad record: the record as read, up to its first NUL, so its
// line end (as a line break) only when no NUL stands before it.  Returns
// false once the messages' writer has kept an error.
[[gnu::noinline]] bool report_bad_line(Writer::Fill& messages, PaddedText text,
                                       bool line_end_before_nul) {
    static constexpr PaddedLiteral bad_line("Bad line encountered: ");
    return messages.write_padded(bad_line.text(), text, line_end_before_nul);
}

// What a record gives, a step type for each output format, and how its
// line is written.  Bare format passes the record's text through, its
// empty file name left out of the copy; field format cuts the path and the
// file name after `skip` fields, `Skip` being a count read at run time or
// one fixed when compiled.
template <class Search> struct Bare {
    RecordParts cut(PaddedText text) const {
        return make_bare_record(text);
    }
    static bool write(Writer::Fill& lines, const RecordParts& parts) {
        return lines.write_line<Search>(parts.path_value);
    }
};

template <class Search, class Skip> struct Fields {
    Skip skip;
    RecordParts cut(PaddedText text) const {
        return extract_path_and_filename<Search>(text, skip);
    }
    static bool write(Writer::Fill& lines, const RecordParts& parts) {
        return lines.write_line<Search>(parts.path_value, parts.filename_value);
    }
};

// Every record costs the cursor's step, the format's cut and a copy into
// the output block, or a message.  The loop is compiled for each format
// and each width of search, with everything inlined, and holds the
// writers' places for the region.  A writer keeps an error only in a write
// of its own, so the loop asks only the writer it just used.
template <class Search, class Format>
std::size_t cut_records_with(const RecordRegion& region, const Format format, Writer& output,
                             Writer& messages) {
    CATPATH_CHECK(output.error() == 0 && messages.error() == 0);
    RecordCursor records(region);
    Writer::Fill lines(output), reports(messages);
    Record record;
    do {
        while (records.next(record)) {
            const RecordParts parts = format.cut(record.text);
            const bool written =
                parts.found == found_both
                    ? Format::write(lines, parts)
                    : report_bad_line(reports, record.text, record.line_end_before_nul);
            if (!written)
                return records.consumed();
        }
    } while (records.past_nul());
    return records.consumed();
}

// The loop for the format `options` choose, with the searches of `Search`:
// in field format, the most usual counts of fields to pass over (none, and
// one) fixed when compiled.
template <class Search>
std::size_t cut_with_format(const RecordRegion& region, const RunOptions& options, Writer& output,
                            Writer& messages) {
    using Zero = std::integral_constant<std::int32_t, 0>;
    using One = std::integral_constant<std::int32_t, 1>;
    if (options.bare_format)
        return cut_records_with<Search>(region, Bare<Search>{}, output, messages);
    if (options.skip_fields == 1)
        return cut_records_with<Search>(region, Fields<Search, One>{}, output, messages);
    if (options.skip_fields <= 0)
        return cut_records_with<Search>(region, Fields<Search, Zero>{}, output, messages);
    return cut_records_with<Search>(region, Fields<Search, std::int32_t>{options.skip_fields},
                                    output, messages);
}

// The same loops compiled for the wide kernels: the searches and the
// copies of the lines take 32 bytes at a time.
CATPATH_WIDE_CODE [[gnu::flatten]] std::size_t cut_records_wide(const RecordRegion& region,
                                                                const RunOptions& options,
                                                                Writer& output, Writer& messages) {
    return cut_with_format<WideSearch>(region, options, output, messages);
}

// The narrow loops composed as the wide ones are: everything they call
// inlined, whatever the compiler would choose for each call alone.
[[gnu::flatten]] std::size_t cut_records_narrow(const RecordRegion& region,
                                                const RunOptions& options, Writer& output,
                                                Writer& messages) {
    return cut_with_format<NarrowSearch>(region, options, output, messages);
}

} // namespace

std::size_t cut_records(const RecordRegion& region, const RunOptions& options, Writer& output,
                        Writer& messages, Kernels kernels) {
    if (kernels == Kernels::widest && cpu_has_wide_kernels())
        return cut_records_wide(region, options, output, messages);
    return cut_records_narrow(region, options, output, messages);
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
