#!/usr/bin/env bash
# For a system no machine here runs: each program is of the system's format
# (what file(1) says of it), and is said not to have run.
# Usage: built_not_run.sh FORMAT PROGRAM...
set -euo pipefail
format=$1
shift
for program in "$@"; do
  kind=$(file -b "$program")
  case $kind in
  "$format"*) echo "$(basename "$program"): $kind: built, not run (no such system here)" ;;
  *)
    echo "$(basename "$program"): $kind, not $format" >&2
    exit 1
    ;;
  esac
done
