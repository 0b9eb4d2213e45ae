#!/usr/bin/env bash
# Runs every example shown in README.md and in the man page, and checks that
# it still prints what the documentation shows.  An example is a block whose
# first line is "$ command"; the lines after it are the expected output.
# Usage: docs_examples.sh SOURCE_DIR BIN_DIR   (BIN_DIR holds the catpath to test)
set -euo pipefail
src=$1
export PATH="$2:$PATH"
cd "$src"

# README.md: fenced blocks.
readme_blocks() {
  awk '/^```/ { if (inside) { if (text ~ /^\$ /) printf "%s%c", text, 0; inside = 0 }
                else { inside = 1; text = "" }
                next }
       inside { text = text (text == "" ? "" : "\n") $0 }' README.md
}

# The man page: .nf/.fi blocks, with the roff escapes they use undone.
man_blocks() {
  awk '/^\.nf/ { inside = 1; text = ""; next }
       /^\.fi/ { if (text ~ /^\$ /) printf "%s%c", text, 0; inside = 0; next }
       inside { text = text (text == "" ? "" : "\n") $0 }' catpath.1.in |
    sed -z -e 's/\\e/\\/g' -e "s/\\\\(aq/'/g" -e 's/\\-/-/g'
}

checked=0
failures=0
while IFS= read -r -d '' block; do
  first=${block%%$'\n'*}
  command=${first#\$ }
  shown=${block#"$first"}
  shown=${shown#$'\n'}
  got=$(bash -c "$command" 2>&1 || true)
  checked=$((checked + 1))
  if [ "$got" != "$shown" ]; then
    failures=$((failures + 1))
    printf 'FAIL: %s\n--- shown\n%s\n--- got\n%s\n' "$command" "$shown" "$got"
  fi
done < <(readme_blocks; man_blocks)

echo "$checked examples checked, $failures failed"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
