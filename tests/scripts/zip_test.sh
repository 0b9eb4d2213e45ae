#!/usr/bin/env bash
# Makes the Windows zip with cpack and checks that it holds catpath.exe and
# the README.  Usage: zip_test.sh BUILD_DIR
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$1" && cpack -G ZIP -B "$out" >/dev/null)
listing=$(cd "$out" && cmake -E tar tf catpath-*-Windows.zip)
grep -qx 'catpath.exe' <<<"$listing"
grep -qx 'README.md' <<<"$listing"
echo "zip holds: $(tr '\n' ' ' <<<"$listing")"
