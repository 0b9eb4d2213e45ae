// Finding a byte in a padded text, a step of 16 or 32 bytes at a time (see
// NarrowSearch and WideSearch): the first comparison covers most fields of a
// record, and its mask gives the field's length at once.
#pragma once

#include "kernels.h"
#include "padded_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// The offset of the first `byte` of `text` at or after `from` (which is at
// most text.size()); an offset at or past text.size() when there is none.
// Reads up to a step (Search::width bytes) past the text, which its padding
// allows.
template <class Search = NarrowSearch>
inline std::size_t find_byte(PaddedText text, std::size_t from, char byte) {
    static_assert(Search::width <= text_padding);
    std::size_t at = from;
    std::uint32_t mask = Search::match(text.data() + at, byte);
    while (mask == 0) {
        at += Search::width;
        if (at >= text.size())
            return at;
        mask = Search::match(text.data() + at, byte);
    }
    return at + static_cast<unsigned>(std::countr_zero(mask));
}
