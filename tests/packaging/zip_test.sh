#!/usr/bin/env bash
# The release's Windows zip: catpath.exe, README.md and LICENSE, nothing
# else; catpath.exe runs the example under wine, with CR LF line ends, as
# the dynamic build of this tree does with LF.
# Usage: zip_test.sh OUT SOURCE_DIR REFERENCE WINE_PREFIX
set -euo pipefail
OUT=$1 SRC=$2 REFERENCE=$3
prefix=$4
. "$SRC/tests/packaging/common.sh"
# The wine server outlives the run by a few seconds; end it with the test.
at_exit+=('WINEPREFIX=$(realpath -m "$prefix") /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true')
unzip -q "$OUT/$name-windows-x86_64.zip" -d "$work"
[ "$(cd "$work" && ls | sort)" = "$(printf '%s\n' LICENSE README.md catpath.exe)" ] ||
  fail "the zip holds $(cd "$work" && ls)"
got=$(run_example "$SRC/cmake/wine-run" "$prefix" "$work/catpath.exe")
[ "$(tr -d '\r' <<<"$got")" = "$(expected_example)" ] || fail "the example differs under wine"
[ "$(grep -c $'\r$' <<<"$got")" -eq "$(wc -l <<<"$got")" ] || fail "not every line ends in CR LF"
echo "the zip holds catpath.exe, README.md and LICENSE; the example runs under wine"
