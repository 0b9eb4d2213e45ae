// The record loop.
#include "run.h"

#include <algorithm>

RecordParts process_record(const Record& record, const RunOptions& options) {
    const PaddedText work_line = record.text();
    if (options.bare_format)
        return make_bare_record(work_line);
    return extract_path_and_filename(work_line, record.commas, options.skip_fields);
}

// Reports a bad record: its text, up to its first NUL, and `line_end` after it.
[[gnu::noinline]] static void report_bad_line(Writer& messages, std::string_view text,
                                              std::string_view line_end = {}) {
    messages.write("Bad line encountered: ", text, line_end);
}

// Cuts the common records at the front of the input (see
// RecordReader::unread_text): writes the output line of a good one, reports
// a bad one.  Stops at a record that is not common, at an output line that
// needs a write of its own (next() takes both the general way) and at a
// failed message.  A good record's line end plays no part: its fields end at
// commas before it.  Here a record costs a line-feed search, the field cutter
// and a copy.
[[gnu::flatten]] static void cut_common_records(std::int32_t skip_fields, RecordReader& input,
                                                Writer& output, Writer& messages) {
    const UnreadText unread = input.unread_text();
    const std::size_t first = unread.commas.first;
    std::size_t at = 0; // the start of the next record in the unread text
    for (;;) {
        const std::size_t limit = std::min(unread.text.size(), at + max_record_chars);
        const std::size_t line_feed =
            first_bit(unread.line_feeds, first + at, first + limit) - first;
        if (line_feed == limit)
            break;
        const std::size_t length = line_feed + 1 - at;
        const RecordParts parts = extract_path_and_filename(
            unread.text.part(at, length), {unread.commas.words, first + at}, skip_fields);
        if (parts.found == found_both) {
            if (!output.gather_line(parts.path_value, parts.filename_value))
                break;
            at += length;
            continue;
        }
        // The record's text: a CR before its line feed reads as the line feed.
        const bool crlf = line_feed > at && unread.text[line_feed - 1] == '\r';
        report_bad_line(messages, unread.text.part(at, length - 1 - crlf).view(), "\n");
        at += length;
        if (messages.error() != 0)
            break;
    }
    input.take(at);
}

void run_record_loop(const RunOptions& options, RecordReader& input, Writer& output,
                     Writer& messages) {
    const bool common_records_first = !options.bare_format && output.gathers_lines();
    Record record{};
    for (;;) {
        if (common_records_first) {
            cut_common_records(options.skip_fields, input, output, messages);
            if (messages.error() != 0)
                break;
        }
        if (!input.next(record))
            break;
        const RecordParts parts = process_record(record, options);
        if (parts.found == found_both)
            output.write_line(parts.path_value, parts.filename_value);
        else
            report_bad_line(messages, record.text().view());
        if (output.error() != 0 || messages.error() != 0)
            break;
    }
}
