#!/usr/bin/env bash
# The release's Windows zip: catpath.exe, README.md, LICENSE and the man
# page as plain text, nothing else; catpath.exe runs the example under wine,
# with CR LF line ends, as the dynamic build of this tree does with LF.
# Usage: zip_test.sh OUT SOURCE_DIR REFERENCE WINE_PREFIX
set -euo pipefail
OUT=$1 SRC=$2 REFERENCE=$3
prefix=$4
. "$SRC/tests/packaging/common.sh"
# The wine server outlives the run by a few seconds; end it with the test.
at_exit+=('WINEPREFIX=$(realpath -m "$prefix") /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true')
unzip -q "$OUT/$name-windows-x86_64.zip" -d "$work"
[ "$(cd "$work" && ls | sort)" = "$(printf '%s\n' LICENSE README.md catpath.exe catpath.txt)" ] ||
  fail "the zip holds $(cd "$work" && ls)"
# The man page's text: every section of the source, its version, and no
# overstrikes or requests left in it.
for section in $(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$SRC/catpath.1.in" | tr ' ' '_'); do
  grep -q "^${section//_/ }\$" "$work/catpath.txt" || fail "catpath.txt has no section ${section//_/ }"
done
grep -q "$version" "$work/catpath.txt" || fail "catpath.txt does not give the version $version"
! grep -q $'[\b]\|^\\.' "$work/catpath.txt" || fail "catpath.txt holds overstrikes or requests"
got=$(run_example "$SRC/cmake/wine-run" "$prefix" "$work/catpath.exe")
[ "$(tr -d '\r' <<<"$got")" = "$(expected_example)" ] || fail "the example differs under wine"
[ "$(grep -c $'\r$' <<<"$got")" -eq "$(wc -l <<<"$got")" ] || fail "not every line ends in CR LF"
echo "the zip holds catpath.exe, README.md, LICENSE and the man page as text; the example runs under wine"
