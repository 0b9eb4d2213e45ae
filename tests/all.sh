#!/usr/bin/env bash
# Installs what the tests need (tests/setup.sh), builds catpath and runs
# every test suite: the release build (unit, process, differential, terminal,
# broken-pipe, fault and streaming tests, the process table under valgrind,
# and the release files made twice, compared and each tested where it will
# run); the whole suite again with strict warnings as errors and
# run-time checks, again under AddressSanitizer and
# UndefinedBehaviorSanitizer, again under ThreadSanitizer (the file cut in
# pieces on several threads), again built with clang as plain POSIX
# without Linux's extras; a bounded libFuzzer run; arm64, s390x (big endian), i686 and
# 32-bit ARM (as an ARMv6) builds with their unit, process, large-file and
# differential tests under qemu; the same tests built against musl, run
# here; macOS builds, their formats checked, not run; and the Windows build
# (mingw-w64) with the same tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tests/setup.sh
# Ninja builds on every core by itself; the tests run as many at a time.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
suite() { # runs one workflow preset and says how long it took
  local start=$SECONDS
  cmake --workflow --preset "$1"
  echo "suite $1: $((SECONDS - start)) s"
}
suite release
suite dev
suite sanitize
suite thread
suite posix
suite fuzz
suite linux-arm64
suite linux-s390x
suite linux-i686
suite linux-arm
suite linux-musl
suite macos-x86_64
suite macos-arm64
# The wine server outlives the Windows tests by a few seconds; end it with them.
trap 'WINEPREFIX="$PWD/build/windows/wineprefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
suite windows
