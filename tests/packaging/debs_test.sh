#!/usr/bin/env bash
# The release's Debian packages: lintian finds no error and no warning in
# any; each holds the tool, its compressed man page, the copyright and the
# changelog; the amd64 one installed with dpkg gives `man catpath` and runs
# the example (as root, on a system without catpath installed: else that
# part is skipped, and so is the test, 77); the arm64, i386 and armhf ones'
# binaries run the example under qemu with the cross compiler's C library
# (armhf's, linked statically, with none, as an ARMv6 and an ARMv7).
# Usage: debs_test.sh OUT SOURCE_DIR REFERENCE
set -euo pipefail
OUT=$1 SRC=$2 REFERENCE=$3
. "$SRC/tests/packaging/common.sh"
expected=$(expected_example)
debs=()
for arch in amd64 arm64 i386 armhf; do
  debs+=("$OUT/catpath_${version}_$arch.deb")
done

# (lintian warns that it runs as root: that is about lintian, not the packages.)
# Its temporary files, some of which it leaves behind, go into the test's own
# folder, removed with it.
lint=$(TMPDIR=$work lintian --fail-on error,warning --display-level '>=warning' "${debs[@]}" 2>&1) ||
  fail "lintian finds errors or warnings: $(grep -v 'running with root privileges' <<<"$lint")"
echo "lintian: no error, no warning in any package"

for deb in "${debs[@]}"; do
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sort)
  want=(./usr/bin/catpath ./usr/share/doc/catpath/changelog.gz ./usr/share/doc/catpath/copyright
    ./usr/share/man/man1/catpath.1.gz)
  # armhf's binary is the static one, which the package tells lintian.
  [[ $deb != *_armhf.deb ]] || want+=(./usr/share/lintian/overrides/catpath)
  [ "$contents" = "$(printf '%s\n' "${want[@]}" | sort)" ] || fail "$(basename "$deb") holds $contents"
  dpkg-deb -f "$deb" Version | grep -qx "$version" || fail "$(basename "$deb"): not version $version"
done

# Each foreign package's binary under its emulator, with its C library (none
# for armhf's static one, run as the oldest and a later processor it is
# for: an ARMv6 of the first Raspberry Pis, an ARMv7).
for foreign in "arm64 aarch64 /usr/aarch64-linux-gnu" "i386 i386 /usr/i686-linux-gnu" \
  "armhf arm $work/no-libraries arm1176" "armhf arm $work/no-libraries cortex-a7"; do
  read -r arch emulator libraries cpu <<<"$foreign"
  mkdir -p "$work/$arch" "$work/no-libraries"
  dpkg-deb -x "$OUT/catpath_${version}_$arch.deb" "$work/$arch"
  [ "$(run_example env ${cpu:+QEMU_CPU=$cpu} "/usr/bin/qemu-$emulator" -L "$libraries" \
    "$work/$arch/usr/bin/catpath")" = "$expected" ] || fail "$arch ${cpu:-}: the example differs"
  echo "$arch: its binary runs the example under qemu ${cpu:+as an $cpu}"
done
amd64=${debs[0]}

if [ "$(id -u)" -ne 0 ] || dpkg -s catpath >/dev/null 2>&1; then
  echo "installing the amd64 package needs root and a system without catpath: not installed"
  exit 77
fi
at_exit+=('dpkg --purge catpath >/dev/null 2>&1 || true')
dpkg -i "$amd64" >/dev/null
[ "$(command -v catpath)" = /usr/bin/catpath ] || fail "dpkg installed no /usr/bin/catpath"
MANPAGER=cat MANWIDTH=80 man catpath 2>/dev/null | grep -q "catpath - join a path and a file name" ||
  fail "man catpath shows no page"
[ "$(run_example catpath)" = "$expected" ] || fail "amd64 installed: the example differs"
dpkg --purge catpath >/dev/null
echo "amd64: installed with dpkg, man catpath and the example work, and it is purged"
