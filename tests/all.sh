#!/usr/bin/env bash
# Builds catpath and runs every test suite: the release build (unit, process,
# differential, terminal, broken-pipe and streaming tests, and the process
# table under valgrind), the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, a bounded libFuzzer run, and the Windows build
# (mingw-w64) with its unit, process and differential tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
cmake --workflow --preset windows
