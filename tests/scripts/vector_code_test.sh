#!/usr/bin/env bash
# The tool's vector instructions stand only where they are chosen at run
# time: on 32-bit ARM, where the build has the floating-point unit in view
# for the NEON kernels, no other function of the tool's own uses a VFP or
# NEON instruction, so that the tool runs on a processor without them.
# Functions whose names start with an underscore are the C library's and the
# compiler's run-time's, which ask the processor before they use them.
# Usage: vector_code_test.sh OBJDUMP BINARY
set -euo pipefail
objdump=$1
binary=$2
# Each function that holds an instruction of the VFP or NEON sets (their
# mnemonics start with v), once.
vector_functions=$("$objdump" -d -C "$binary" | awk '
  /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
  /^ +[0-9a-f]+:\t[0-9a-f]+ ?[0-9a-f]*\tv[a-z0-9.]+/ { if (!(name in seen)) { seen[name] = 1; print name } }')
chosen='neon|_wide\b|WideSearch'
stray=$(grep -v '^_' <<<"$vector_functions" | grep -Ev "$chosen" || true)
if [ -n "$stray" ]; then
  echo "vector instructions outside the kernels chosen at run time:"
  echo "$stray"
  exit 1
fi
# The check has something to find: the kernels themselves are there.
if ! grep -Eq "$chosen" <<<"$vector_functions"; then
  echo "no function of the NEON kernels holds a vector instruction:"
  echo "$vector_functions"
  exit 1
fi
echo "vector instructions only in: $(grep -v '^_' <<<"$vector_functions" | tr '\n' ';')"
