// Checks of invariants, on in checked builds (CATPATH_CHECKS, which the
// presets that check set: see CMakePresets.json) and compiled away
// elsewhere.  A failed check names its condition and its place, then aborts.
#pragma once

#ifdef CATPATH_CHECKS
#include <cstdio>
#include <cstdlib>
#define CATPATH_CHECK(condition)                                                                   \
    ((condition)                                                                                   \
         ? (void)0                                                                                 \
         : (std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition),     \
            std::abort()))
#else
#define CATPATH_CHECK(condition) ((void)0)
#endif
