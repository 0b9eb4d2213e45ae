#!/usr/bin/env bash
# The release's source archive, unpacked in an empty folder, builds and runs
# the example with README's first command, without GoogleTest.
# Usage: source_test.sh OUT SOURCE_DIR REFERENCE
set -euo pipefail
OUT=$1 SRC=$2 REFERENCE=$3
. "$SRC/tests/packaging/common.sh"
tar -C "$work" -xzf "$OUT/$name.tar.gz"
cd "$work/$name"
first=$(awk '/^```sh$/ { getline; print; exit }' README.md)
[ -n "$first" ] || fail "README.md has no first command"
echo "README's first command: $first"
bash -c "$first" >"$work/out" 2>"$work/err" || { cat "$work/out" "$work/err"; fail "it failed"; }
want=$("$REFERENCE" /S1 <"$SRC/examples/listing.csv" 2>/dev/null)
[ "$(tail -n "$(wc -l <<<"$want")" "$work/out")" = "$want" ] || { cat "$work/out"; fail "no example"; }
! grep -rqi gtest --include=CMakeCache.txt build || fail "the build looked for GoogleTest"
echo "the source archive builds and runs the example; GoogleTest played no part"
