# What the tests of the release files share.  Sourced, with OUT, SRC and
# REFERENCE set: a test is skipped (77) where no release was made; `work` is
# a folder of its own, gone at the end, after the commands in `at_exit`.
[ -f "$OUT/SHA256SUMS" ] || { echo "no release made"; exit 77; }
work=$(mktemp -d)
at_exit=()
trap 'for command in "${at_exit[@]}"; do eval "$command"; done; rm -rf "$work"' EXIT
version=$(bash "$SRC/packaging/version.sh")
name=catpath-$version

# Fails the test with a message.
fail() {
  echo "FAIL: $*"
  exit 1
}

# The example of README.md and the man page, run by the command given (the
# tool's path, maybe behind an emulator): its output, then its messages.
run_example() {
  local input=${EXAMPLE:-$SRC/examples/listing.csv}
  "$@" /S1 <"$input" 2>&1 >/dev/null | sed 's/^/err: /'
  "$@" /S1 <"$input" 2>/dev/null
}

# The example run by the dynamic build of this tree, as a reference.
expected_example() {
  run_example "$REFERENCE"
}
