#!/usr/bin/env bash
# Builds catpath and runs every test suite: the release build (unit, process,
# differential, terminal, broken-pipe and streaming tests, and the process
# table under valgrind), the whole suite again with strict warnings as errors
# and run-time checks, again under AddressSanitizer and
# UndefinedBehaviorSanitizer, a bounded libFuzzer run, and the Windows build
# (mingw-w64) with its unit, process and differential tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release
cmake --workflow --preset dev
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
# The wine server outlives the Windows tests by a few seconds; end it with them.
trap 'WINEPREFIX="$PWD/build/windows/wineprefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
cmake --workflow --preset windows
