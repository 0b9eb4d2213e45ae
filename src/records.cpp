// The record loop, field extraction and bare format.
#include "records.h"

#include "byte_search.h"
#include "text_stream.h"

// Cuts each record of standard input into a path and a file name and writes them as one output
// line, or quotes the record in a message when either is missing. One RecordBuffers goes through
// every step and only views the record just read, so its values must be written before the next
// read_record.
static_assert(block_padding >= search_overread);

static std::size_t skip_spaces(std::string_view line, std::size_t cursor) {
    while (cursor < line.size() && line[cursor] == ' ')
        ++cursor;
    return cursor;
}

FoundParts extract_path_and_filename(RecordBuffers& buffers, std::int32_t skip_fields) {
    const std::string_view line = buffers.work_line;
    CommaScan commas(line);
    std::size_t cursor = 0;
    // Once no comma is left, later passes would not move the cursor either.
    for (std::int32_t i = 0; i < skip_fields; ++i) {
        const std::size_t comma = commas.next();
        // With too few fields the path's search below asks the spent scan again, and relies on
        // npos to give found_none.
        if (comma == std::string_view::npos)
            break;
        cursor = comma + 1;
    }
    // Spaces hold no comma, so the next comma is still the next one at or
    // after the cursor.
    cursor = skip_spaces(line, cursor);
    std::size_t comma = commas.next();
    if (comma == std::string_view::npos)
        return found_none;
    // With skip_fields 1, "a,b, c,d" gives the path "b" (from 2 to the comma at 3) and the file
    // name "c" (from 5 to the comma at 6).
    buffers.path_value = line.substr(cursor, comma - cursor);

    cursor = skip_spaces(line, comma + 1);
    comma = commas.next();
    if (comma == std::string_view::npos)
        return found_path;
    buffers.filename_value = line.substr(cursor, comma - cursor);
    return found_both;
}

void make_bare_record(RecordBuffers& buffers) {
    std::string_view line = buffers.work_line;
    // back() needs a non-empty view; a carriage return before the line feed stays in the path.
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    buffers.path_value = line;
    buffers.filename_value = {};
}

bool process_record(const Record& record, const RunOptions& options, RecordBuffers& buffers) {
    const std::string_view text(record.data, record.text_length);
    buffers.raw_line = text;
    buffers.work_line = text;
    if (options.bare_format) {
        make_bare_record(buffers);
        return true;
    }
    return extract_path_and_filename(buffers, options.skip_fields) == found_both;
}

int run_record_loop(const RunOptions& options) {
    RecordBuffers buffers; // lives as long as the run
    Record record{};
    while (read_record(record)) {
        if (process_record(record, options, buffers))
            write_output_line(buffers.path_value, buffers.filename_value);
        else
            write_message("Bad line encountered: ", buffers.raw_line);
    }
    // input_error() must still answer after the close.
    close_input_and_output();
    if (const int error = input_error()) {
        write_message("Error Reading Input: ", error_text(error), "\n");
        return 2;
    }
    return 0;
}
