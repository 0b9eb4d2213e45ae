// The settings of a run, read from the command line before any input.
#pragma once

#include <cstdint>

struct RunOptions {
    std::int32_t skip_fields = 0; // leading fields to pass over; none when 0 or less
    bool bare_format = false;     // pass every record through whole
};
