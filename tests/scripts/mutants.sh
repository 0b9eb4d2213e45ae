#!/usr/bin/env bash
# Breaks each rule of the record format and of the output format on
# purpose, one at a time, in a copy of this tree, builds the tool and the
# random tests, and says which random test caught it: every mutant must be
# caught by some random test, not only by the tables.  Not part of tests/all.sh (each mutant is a build of its
# own: about a minute each); run it after changing a rule or the random
# inputs.  Exits 1 when a mutant is caught by none, or does not build.
# Usage: tests/scripts/mutants.sh [DIFFERENTIAL_TEST]
#   DIFFERENTIAL_TEST: another differential_test.cpp to judge (an older one)
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/tree
mkdir "$copy"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
[ $# -ge 1 ] && cp "$1" "$copy/tests/process/differential_test.cpp"
cp -r "$copy" "$work/original"
cmake -S "$copy" -B "$copy/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCATPATH_TESTS=ON >/dev/null

survivors=0
mutant() { # NAME FILE OLD NEW: the tool with OLD replaced by NEW in FILE
  local name=$1 file=$2
  if ! python3 - "$copy/$file" "$3" "$4" <<'REPLACE'; then
import sys
path, old, new = sys.argv[1:4]
text = open(path).read()
if old not in text:
    sys.exit(1)
open(path, "w").write(text.replace(old, new, 1))
REPLACE
    echo "$name: the text to change is no longer in $file"
    survivors=$((survivors + 1))
    return
  fi
  if cmake --build "$copy/build" --target catpath differential_tests >/dev/null 2>&1; then
    local caught
    caught=$("$copy/build/tests/differential_tests" \
      --gtest_filter='Differential.ToolAgreesWithModel:Differential.ReaderAgreesWithModelInRandomChunks:Differential.PiecesAgreeWithModel' 2>&1 |
      sed -n 's/^\[  FAILED  \] \(Differential\.[A-Za-z]*\).*/\1/p' | sort -u | tr '\n' ' ')
    echo "$name: ${caught:-caught by no random test}"
    [ -n "$caught" ] || survivors=$((survivors + 1))
  else
    echo "$name: does not build"
    survivors=$((survivors + 1))
  fi
  cp "$work/original/$file" "$copy/$file"
}

cursor=src/streams/record_cursor.h
mutant "a record limit of 1023" $cursor "max_record_chars = 509" "max_record_chars = 1023"
mutant "a record limit of 510" $cursor "max_record_chars = 509" "max_record_chars = 510"
mutant "a record limit of 508" $cursor "max_record_chars = 509" "max_record_chars = 508"
mutant "a CR LF after 508 characters is not one line end" $cursor \
  "(line_feed == max_record_chars && cr_before)" "(false && cr_before)"
mutant "the CR of a CR LF stays in the text" $cursor \
  "return {line_feed - cr_before, line_feed + 1, true};" "return {line_feed, line_feed + 1, true};"
mutant "a NUL does not end the text" $cursor \
  "return nul ? static_cast<const char*>(nul) : end;" "return nul ? end : end;"
mutant "a Ctrl-Z does not end the input" src/streams/reader.cpp \
  "    if (ctrl_z_ends_input_) {" "    if (false) {"
mutant "leading spaces are kept" src/records/fields.h \
  "    while (text[cursor] == ' ' && cursor < text.size())" "    while (false && cursor < text.size())"
mutant "leading tabs are dropped too" src/records/fields.h \
  "    while (text[cursor] == ' ' && cursor < text.size())" \
  "    while ((text[cursor] == ' ' || text[cursor] == '\\t') && cursor < text.size())"
mutant "a comma within quotation marks does not end a field" src/records/fields.h \
  "    cursor = skip_spaces(text, cursor);
    std::size_t comma" "    cursor = skip_spaces(text, cursor);
    if (text[cursor] == '\"' && cursor < text.size()) {
        const std::size_t quote = find_byte<Search>(text, cursor + 1, '\"');
        cursor = quote < text.size() ? quote : cursor;
    }
    std::size_t comma"
run=src/records/run.cpp
mutant "no line break after a good line" $run \
  "lines.write_line<Search>(parts.path_value, parts.filename_value)" \
  "lines.write_padded<Search>(parts.path_value, parts.filename_value, false)"
mutant "the path and the name swapped" $run \
  "lines.write_line<Search>(parts.path_value, parts.filename_value)" \
  "lines.write_line<Search>(parts.filename_value, parts.path_value)"
mutant "a character between the path and the name" src/records/fields.h \
  "parts.path_value = text.part(cursor, comma - cursor);" \
  "parts.path_value = text.part(cursor, comma - cursor + 1);"
mutant "/B drops a line's last character" src/records/fields.h \
  "return {found_both, text, PaddedText()};" \
  "return {found_both, text.part(0, text.size() - (text.size() > 0)), PaddedText()};"
[ "$survivors" -eq 0 ] && echo "every mutant was caught" || echo "$survivors mutants were not caught"
[ "$survivors" -eq 0 ]
