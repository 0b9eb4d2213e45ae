// The file listings the tests build their inputs from: lines of size,
// directory, name and date, with CR LF, a little different for each `i`.
#pragma once

#include <cstddef>
#include <string>

inline std::string listing_line(std::size_t i) {
    return std::to_string(i) + ",/srv/data/" + std::to_string(i % 13) + "/,file" +
           std::to_string(i) + ".txt,2026\r\n";
}

// `lines` listing lines; with `bad_every`, a bad line after the first and
// then after every `bad_every`th.
inline std::string listing(std::size_t lines, std::size_t bad_every = 0) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += listing_line(i);
        if (bad_every != 0 && i % bad_every == 0)
            text += "bad line\r\n";
    }
    return text;
}
