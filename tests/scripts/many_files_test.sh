#!/usr/bin/env bash
# README's recipes for many files, taken from README.md as they stand there
# and run on a folder of listings (one with a Ctrl-Z, one whose last line
# has no line feed): xargs, then GNU parallel.  Each output file must be
# what one run on its file writes.
# Usage: many_files_test.sh CATPATH SOURCE_DIR
set -euo pipefail
catpath=$(realpath "$1")
readme=$2/README.md
command -v parallel >/dev/null || { echo "GNU parallel not found: install Debian's parallel" >&2; exit 1; }
xargs_recipe=$(grep -m1 "^printf '%s\\\\0' listings/\*.csv | xargs " "$readme")
parallel_recipe=$(grep -o -m1 "parallel '[^']*' ::: listings/\*.csv" "$readme")
[ -n "$xargs_recipe" ] && [ -n "$parallel_recipe" ] || { echo "README's recipes not found"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/listings"
ln -s "$catpath" "$work/bin/catpath"
export PATH="$work/bin:$PATH"
cd "$work"
for i in 1 2 3 4 5; do
  awk -v n="$i" 'BEGIN { for (j = 0; j < 300 * n; j++) printf "%d,C:\\D%d\\,F%d.TXT,x\r\n", j, n, j }' \
    >"listings/part $i.csv"
done
printf 'no fields\r\n1,C:\\A\\,B.TXT,\x1a2,C:\\C\\,D.TXT,\n' >listings/ctrl-z.csv
printf '1,C:\\A\\,B.TXT,last line' >listings/no-line-feed.csv
for recipe in "$xargs_recipe" "$parallel_recipe"; do
  rm -f listings/*.paths
  bash -c "$recipe" 2>messages
  for file in listings/*.csv; do
    cmp "$file.paths" <(catpath /S1 <"$file" 2>/dev/null) || { echo "FAIL: $recipe: $file"; exit 1; }
  done
  echo "$(ls listings/*.csv | wc -l) files as one run each: $recipe"
done
