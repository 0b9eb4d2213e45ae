#!/usr/bin/env bash
# The release's static binaries: the x86-64 one in an empty root that holds
# nothing but itself and its input (chroot as root, else in a user
# namespace), the aarch64, i686 and 32-bit ARM ones under qemu with no copy
# of the target's libraries, the ARM one as an ARMv6 (ARM1176, the first
# Raspberry Pis) and as an ARMv7 (Cortex-A7).  Each runs the example as the
# dynamic build of this tree does, and the process table.  The macOS
# tarballs: their contents and their binaries' format (nothing here runs
# them).  Where no empty root can be made, that part is skipped with a
# message, and so is the test (77), once the rest is done.
# Usage: static_binaries_test.sh OUT SOURCE_DIR REFERENCE PROCESS_TESTS
set -euo pipefail
OUT=$1 SRC=$2 REFERENCE=$3
process_tests=$4
. "$SRC/tests/packaging/common.sh"
# Each tarball's name, what file(1) says of its binary, its emulator and the
# processor emulated (none: qemu's own choice).
binaries=("x86_64-linux x86-64.*statically.linked - -" "aarch64-linux aarch64.*statically.linked aarch64 -"
  "i686-linux Intel.80386.*statically.linked i386 -" "arm-linux ARM,.EABI5.*statically.linked arm arm1176"
  "arm-linux ARM,.EABI5.*statically.linked arm cortex-a7"
  "x86_64-macos Mach-O.64-bit.x86_64.executable - -" "arm64-macos Mach-O.64-bit.arm64.executable - -")
for binary in "${binaries[@]}"; do
  read -r system kind _ <<<"$binary"
  tar -C "$work" -xzf "$OUT/$name-$system.tar.gz"
  for file in catpath catpath.1 README.md LICENSE; do
    [ -f "$work/$name-$system/$file" ] || fail "the $system tarball lacks $file"
  done
  file "$work/$name-$system/catpath" | grep -q "$kind" || fail "$(file "$work/$name-$system/catpath")"
done
echo "macOS (x86_64, arm64): the tarballs hold every file, the binaries are Mach-O; not run here"
expected=$(expected_example)

# The others under qemu, their library prefix an empty folder.
mkdir "$work/no-libraries"
for binary in "${binaries[@]:1:4}"; do
  read -r system _ emulator cpu <<<"$binary"
  qemu=(env -u QEMU_LD_PREFIX "/usr/bin/qemu-$emulator" -L "$work/no-libraries")
  [ "$cpu" = - ] || qemu+=(-cpu "$cpu")
  tool=$work/$name-$system/catpath
  [ "$(run_example "${qemu[@]}" "$tool")" = "$expected" ] || fail "$system $cpu: the example differs"
  CATPATH_WRAPPER="${qemu[*]}" CATPATH_TOOL=$tool "$process_tests" --gtest_brief=1 >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "$system $cpu: the process table"; }
  echo "$system ($cpu) under qemu without libraries: the example and the process table pass"
done
x86=$work/$name-x86_64-linux/catpath

# x86-64 in an empty root.
root=$work/root
mkdir "$root"
cp "$x86" "$root/catpath"
if [ "$(id -u)" -eq 0 ]; then
  enter="chroot $root"
elif unshare -r true 2>/dev/null; then
  enter="unshare -r chroot $root"
else
  echo "neither chroot (root) nor a user namespace can be made here: x86-64 not run in an empty root"
  exit 77
fi
[ "$(ls -A "$root")" = catpath ] || fail "the root holds more than the binary"
# shellcheck disable=SC2086 # the words of $enter
[ "$(run_example $enter /catpath)" = "$expected" ] || fail "x86-64: the example differs"
CATPATH_WRAPPER=$enter CATPATH_TOOL=/catpath "$process_tests" --gtest_brief=1 >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "x86-64 in an empty root: the process table"; }
echo "x86-64 in an empty root ($enter): the example and the process table pass"
