#!/usr/bin/env bash
# Builds catpath and runs every test suite: the release build (unit, process,
# differential, terminal, broken-pipe and streaming tests, and the process
# table under valgrind), the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded libFuzzer run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
