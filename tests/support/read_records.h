// Every record a reader (a RecordReader, or one like it) hands out, each as
// its text followed by its line feed when that stands before any NUL: the
// way the record loop takes them, a region at a time.  With
// `records_per_region`, only that many records are taken from each region,
// so that the reader hands out what is left again.
#pragma once

#include "streams/reader.h"

#include <cstddef>
#include <string>
#include <vector>

template <class Reader>
std::vector<std::string> read_records(Reader& in, std::size_t records_per_region = 0) {
    std::vector<std::string> records;
    RecordRegion region;
    while (in.next_region(region)) {
        RecordCursor cursor(region);
        Record record{};
        std::size_t taken = 0;
        auto more = [&] { return records_per_region == 0 || taken < records_per_region; };
        do {
            for (; more() && cursor.next(record); ++taken)
                records.push_back(std::string(record.text.view()) +
                                  (record.line_end_before_nul ? "\n" : ""));
        } while (more() && cursor.past_nul());
        in.consume(cursor.consumed());
    }
    return records;
}
