// The line of a file listing that the tests build their inputs from: size,
// directory, name and date, with CR LF, a little different for each `i`.
#pragma once

#include <cstddef>
#include <string>

inline std::string listing_line(std::size_t i) {
    return std::to_string(i) + ",/srv/data/" + std::to_string(i % 13) + "/,file" +
           std::to_string(i) + ".txt,2026\r\n";
}
