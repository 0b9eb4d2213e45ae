#!/usr/bin/env bash
# The release's static binaries: the x86-64 one in an empty root that holds
# nothing but itself and its input (chroot as root, else in a user
# namespace), the aarch64, i686 and armhf ones under qemu with no copy of
# the target's libraries.  Each runs the example as the dynamic build of
# this tree does, and the process table.  Where no empty root can be made,
# that part is skipped with a message, and so is the test (77), once the
# rest is done.
# Usage: static_binaries_test.sh OUT SOURCE_DIR REFERENCE PROCESS_TESTS
set -euo pipefail
OUT=$1 SRC=$2 REFERENCE=$3
process_tests=$4
. "$SRC/tests/packaging/common.sh"
# Each tarball's name, what file(1) says of its binary, and its emulator.
binaries=("x86_64 x86-64 -" "aarch64 aarch64 aarch64" "i686 Intel.80386 i386" "armhf ARM,.EABI5 arm")
for binary in "${binaries[@]}"; do
  read -r arch kind _ <<<"$binary"
  tar -C "$work" -xzf "$OUT/$name-$arch-linux.tar.gz"
  for file in catpath catpath.1 README.md LICENSE; do
    [ -f "$work/$name-$arch-linux/$file" ] || fail "the $arch tarball lacks $file"
  done
  file "$work/$name-$arch-linux/catpath" | grep -q "$kind.*statically linked" ||
    fail "$(file "$work/$name-$arch-linux/catpath")"
done
expected=$(expected_example)

# The others under qemu, their library prefix an empty folder.
mkdir "$work/no-libraries"
for binary in "${binaries[@]:1}"; do
  read -r arch _ emulator <<<"$binary"
  qemu=(env -u QEMU_LD_PREFIX "/usr/bin/qemu-$emulator" -L "$work/no-libraries")
  tool=$work/$name-$arch-linux/catpath
  [ "$(run_example "${qemu[@]}" "$tool")" = "$expected" ] || fail "$arch: the example differs"
  CATPATH_WRAPPER="${qemu[*]}" CATPATH_TOOL=$tool "$process_tests" --gtest_brief=1 >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "$arch: the process table"; }
  echo "$arch under qemu without libraries: the example and the process table pass"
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
