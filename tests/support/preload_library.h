// The tests' preload library, which changes what the system answers the
// tool (support/preload.c), as the test programs that start the tool see it.
#pragma once

#include "support/sanitized.h"

#include <gtest/gtest.h>

// The library, or null where the tool takes none: a static tool loads no
// library.
#ifdef CATPATH_PRELOAD
constexpr const char* preload_library = CATPATH_PRELOAD;
#else
constexpr const char* preload_library = nullptr;
#endif

// Skips a test that needs the library where the tool takes none, or beside
// a sanitizer, whose interceptors cannot live with it.
#define CATPATH_NEED_PRELOAD()                                                                     \
    do {                                                                                           \
        if (sanitized)                                                                             \
            GTEST_SKIP() << "a preloaded library and the sanitizers exclude each other";           \
        if (preload_library == nullptr)                                                            \
            GTEST_SKIP() << "the tool takes no preloaded library (it is linked statically)";       \
    } while (false)
