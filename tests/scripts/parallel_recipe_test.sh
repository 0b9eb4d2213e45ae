#!/usr/bin/env bash
# The README's recipe for one large file with GNU parallel: --pipepart cuts
# the file at line ends, -k keeps the pieces' order.  On a listing without
# Ctrl-Z (long lines, CR LF and LF, bad lines, a NUL, a last line without a
# line feed), its standard output is one run's, and so are its messages once
# the announcement, which each piece's run writes again, is left out.
# Usage: parallel_recipe_test.sh CATPATH
set -euo pipefail
catpath=$(realpath "$1")
command -v parallel >/dev/null || { echo "GNU parallel not found: install Debian's parallel" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

awk 'BEGIN {
  for (i = 0; i < 20000; i++) {
    line = i ",C:\\DIR" (i % 13) "\\,F" i ".TXT," sprintf("%0" (i % 700) "d", 0)
    if (i % 17 == 0) line = "no commas here " i
    if (i % 29 == 0) line = "  \"quoted, path\\\", name " i ","
    printf "%s%s", line, (i % 3 ? "\r\n" : "\n")
  }
}' >listing.csv
printf 'with a NUL\0,a,b,\r\n' >>listing.csv
printf '9,C:\\LAST\\,NAME.TXT,no line feed' >>listing.csv

"$catpath" /S1 <listing.csv >one.out 2>one.err
parallel --pipepart -a listing.csv --block 64k -k "$catpath" /S1 >pieces.out 2>pieces.err

pieces=$(grep -c '^Skipping 1 Fields$' pieces.err)
cmp one.out pieces.out
cmp <(grep -v '^Skipping 1 Fields$' one.err) <(grep -v '^Skipping 1 Fields$' pieces.err)
[ "$pieces" -gt 10 ] || { echo "the file was cut into $pieces pieces only" >&2; exit 1; }
echo "the recipe's $pieces pieces give one run's output and messages"
