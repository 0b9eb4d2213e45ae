// The record loop.
#include "run.h"

#include "fields.h"
#include "streams/check.h"

#include <type_traits>

namespace {

// A bad record's message: the record as read, up to its first NUL, so its
// line end (as a line break) only when no NUL stands before it.  `Out` is
// a writer's fill, or a place borrowed from one (Writer::Fill::Place).
template <class Out>
bool report_bad_line(Out& messages, PaddedText text, bool line_end_before_nul) {
    static constexpr PaddedLiteral bad_line("Bad line encountered: ");
    return messages.template write_texts<PlainCopy>(line_end_before_nul, bad_line.text(), text);
}

// The same through the fill, which may call the writer's own write: kept
// out of the loop.  Returns false once the writer has kept an error.
[[gnu::noinline]] bool report_bad_line(Writer::Fill& messages, PaddedText text,
                                       bool line_end_before_nul) {
    return report_bad_line<Writer::Fill>(messages, text, line_end_before_nul);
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
    template <class Out> static bool write(Out& lines, const RecordParts& parts) {
        return lines.template write_texts<Search>(true, parts.path_value);
    }
};

template <class Search, class Skip> struct Fields {
    Skip skip;
    RecordParts cut(PaddedText text) const {
        return extract_path_and_filename<Search>(text, skip);
    }
    template <class Out> static bool write(Out& lines, const RecordParts& parts) {
        return lines.template write_texts<Search>(true, parts.path_value, parts.filename_value);
    }
};

// A record's line, or its message: through the fills' own writes, or, in
// the loop over common records, into the blocks through places borrowed
// from them.  False when it is not written (Writer::Fill::Place), or once
// the writer has kept an error.
template <class Format, class Lines, class Reports>
bool write_record(Lines& lines, Reports& reports, const Record& record, const RecordParts& parts) {
    return parts.found == found_both
               ? Format::write(lines, parts)
               : report_bad_line(reports, record.text, record.line_end_before_nul);
}

// The common records: cut one after another, each line or message copied
// into its block through a place borrowed from its fill, with no call, so
// that the compiler may keep the cursor's walk and the places in registers
// (copied in, and back once done).  Stops at a record whose line or
// message its block has no room for, which it returns in `record` (true),
// or where the cursor stops (false).
template <class Search, class Format>
bool cut_common_records(RecordCursor& records, Writer::Fill& lines, Writer::Fill& reports,
                        const Format format, Record& record) {
    RecordCursor cursor = records;
    Writer::Fill::Place out = lines.place(), messages = reports.place();
    const auto stop = [&](bool handed_back) {
        records = cursor;
        lines.place() = out;
        reports.place() = messages;
        return handed_back;
    };
    for (;;) {
        Record common;
        if (!cursor.next(common))
            return stop(false);
        if (!write_record<Format>(out, messages, common, format.cut(common.text))) {
            record = common;
            return stop(true);
        }
    }
}

// That loop apart from the rest, for each width of search: the code it is
// compiled into holds no call, and so keeps every register for the loop.
template <class Format>
CATPATH_WIDE_CODE [[gnu::noinline, gnu::flatten]] bool
cut_common_records_wide(RecordCursor& records, Writer::Fill& lines, Writer::Fill& reports,
                        const Format format, Record& record) {
    return cut_common_records<WideSearch>(records, lines, reports, format, record);
}
template <class Format>
[[gnu::noinline, gnu::flatten]] bool
cut_common_records_narrow(RecordCursor& records, Writer::Fill& lines, Writer::Fill& reports,
                          const Format format, Record& record) {
    return cut_common_records<NarrowSearch>(records, lines, reports, format, record);
}

// Every record costs the cursor's step, the format's cut and a copy into
// the output block, or a message.  The loop is compiled for each format
// and each width of search, with everything inlined but the loop above,
// and holds the writers' places for the region.  Where both writers copy
// lines into their blocks, the loop above cuts the common records and
// this one writes those it stops at; else this one cuts every record.  A
// writer keeps an error only in a write of its own, so the loop asks only
// the writer it just used.
template <class Search, class Format>
std::size_t cut_records_with(const RecordRegion& region, const Format format, Writer& output,
                             Writer& messages) {
    CATPATH_CHECK(output.error() == 0 && messages.error() == 0);
    RecordCursor records(region);
    Writer::Fill lines(output), reports(messages);
    const bool in_blocks = output.copies_lines() && messages.copies_lines();
    // Past a NUL, records are cut here until one ends with its line end:
    // where NULs lie close (a sparse file), every record reaches one, and
    // the loop above would be entered and left for each.
    bool near_nul = false;
    Record record;
    const auto next = [&] {
        if (in_blocks && !near_nul) {
            if constexpr (std::is_same_v<Search, WideSearch>)
                return cut_common_records_wide(records, lines, reports, format, record);
            else
                return cut_common_records_narrow(records, lines, reports, format, record);
        }
        if (!records.next(record))
            return false;
        near_nul = !record.line_end_before_nul;
        return true;
    };
    do {
        while (next()) {
            if (!write_record<Format>(lines, reports, record, format.cut(record.text)))
                return records.consumed();
        }
    } while ((near_nul = records.past_nul()));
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
