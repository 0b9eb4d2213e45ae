// Every record a reader (a RecordReader, or one like it) hands out, each as
// its text followed by its line feed when it has one and no NUL cut its
// text: the way the record loop takes them, a region at a time.  With `records_per_region`, only
// that many records are taken from each region, so that the reader hands out what is left again.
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
        for (std::size_t taken = 0;
             (records_per_region == 0 || taken < records_per_region) && cursor.next(record);
             ++taken)
            records.push_back(std::string(record.text.view()) +
                              (record.line_end && !record.held_nul ? "\n" : ""));
        in.consume(cursor.consumed());
    }
    return records;
}
