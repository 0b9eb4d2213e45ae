#!/usr/bin/env bash
# The tool holds Linux's extras exactly as its build says: the affinity
# (a call of sched_getaffinity), pipes widened (the file of the most a pipe
# may take) and the control groups' quota (the process's group file).  A
# build without them, as on macOS or the BSDs, reads nothing under /proc.
# Usage: extras_test.sh BINARY AFFINITY PIPE_SIZE CGROUPS (each 1 or 0)
set -euo pipefail
binary=$1
failures=0
check() { # NAME WANTED FOUND
  if [ "$2" != "$3" ]; then
    echo "$1: the build says $2, the binary has $3"
    failures=$((failures + 1))
  fi
}
has() { if "$@" >/dev/null; then echo 1; else echo 0; fi; }
check "sched_getaffinity" "$2" "$(has grep -qw sched_getaffinity <(nm -D --undefined-only "$binary"))"
check "/proc/sys/fs/pipe-max-size" "$3" "$(has grep -q pipe-max-size <(strings -a "$binary"))"
check "/proc/self/cgroup" "$4" "$(has grep -q /proc/self/cgroup <(strings -a "$binary"))"
if [ "$2$3$4" = 000 ]; then
  check "any path under /proc" 0 "$(has grep -q /proc/ <(strings -a "$binary"))"
fi
[ "$failures" -eq 0 ] && echo "the binary holds the extras its build says"
[ "$failures" -eq 0 ]
