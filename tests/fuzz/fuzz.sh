#!/usr/bin/env bash
# Runs the libFuzzer target for a bounded time from a copy of the committed
# corpus of starting inputs.  Usage: fuzz.sh FUZZER CORPUS [SECONDS]
set -euo pipefail
# Both paths are made absolute: the fuzzer runs in a directory of its own.
fuzzer=$(realpath "$1")
corpus=$(realpath "$2")
seconds=${3:-${FUZZ_SECONDS:-60}}
[ -x "$fuzzer" ] || { echo "fuzz.sh: no fuzzer at $fuzzer" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$corpus" "$work/corpus"
cd "$work"
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 corpus \
  >log 2>&1 || true
grep -E '^(#[0-9]+ +DONE|Done|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' log || true
# libFuzzer leaves a crash-* or leak-* file for every finding.
if ls crash-* leak-* timeout-* oom-* >/dev/null 2>&1; then
  for f in crash-* leak-* timeout-* oom-*; do [ -e "$f" ] && { echo "finding: $f"; od -c "$f" | head -20; }; done
  exit 1
fi
# A run that never got going is no pass.
if ! grep -q '^stat::number_of_executed_units' log; then
  echo "fuzz.sh: the fuzzer did not finish a run; its output:" >&2
  tail -20 log >&2
  exit 1
fi
