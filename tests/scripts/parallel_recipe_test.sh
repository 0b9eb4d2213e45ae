#!/usr/bin/env bash
# The README's recipe for one large file with GNU parallel: --pipepart cuts
# the file at line ends, -k keeps the pieces' order; given an ssh
# configuration and a host, -S runs the pieces there.  On a listing without
# Ctrl-Z (long lines, CR LF and LF, bad lines, a NUL, a last line without a
# line feed), its standard output is one run's, and so are its messages once
# the announcement, which each piece's run writes again, is left out.
# Usage: parallel_recipe_test.sh CATPATH [BLOCK [SSH_CONFIG HOST]]
set -euo pipefail
catpath=$(realpath "$1")
block=${2:-64k}
command -v parallel >/dev/null || { echo "GNU parallel not found: install Debian's parallel" >&2; exit 1; }
across=()
if [ $# -ge 4 ]; then
  across=(--ssh "ssh -F $3" -S "$4")
fi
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

start=$(date +%s%N)
"$catpath" /S1 <listing.csv >one.out 2>one.err
middle=$(date +%s%N)
parallel --pipepart -a listing.csv --block "$block" -k "${across[@]}" "$catpath" /S1 \
  >pieces.out 2>pieces.err
end=$(date +%s%N)

pieces=$(grep -c '^Skipping 1 Fields$' pieces.err)
cmp one.out pieces.out
cmp <(grep -v '^Skipping 1 Fields$' one.err) <(grep -v '^Skipping 1 Fields$' pieces.err)
[ "$pieces" -gt 5 ] || { echo "the file was cut into $pieces pieces only" >&2; exit 1; }
echo "the recipe's $pieces pieces${4:+ on $4} give one run's output and messages;" \
  "one run took $(((middle - start) / 1000000)) ms, the recipe $(((end - middle) / 1000000)) ms"
