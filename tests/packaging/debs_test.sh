#!/usr/bin/env bash
# The release's Debian packages: lintian finds no error and no warning in
# either; each holds the tool, its compressed man page, the copyright and
# the changelog; the amd64 one installed with dpkg gives `man catpath` and
# runs the example (as root, on a system without catpath installed: else
# that part is skipped, and so is the test, 77); the arm64 one's binary runs
# the example under qemu with the cross compiler's C library.
# Usage: debs_test.sh OUT SOURCE_DIR REFERENCE
set -euo pipefail
OUT=$1 SRC=$2 REFERENCE=$3
. "$SRC/tests/packaging/common.sh"
expected=$(expected_example)
amd64=$OUT/catpath_${version}_amd64.deb
arm64=$OUT/catpath_${version}_arm64.deb

# (lintian warns that it runs as root: that is about lintian, not the packages.)
lint=$(lintian --fail-on error,warning --display-level '>=warning' "$amd64" "$arm64" 2>&1) ||
  fail "lintian finds errors or warnings: $(grep -v 'running with root privileges' <<<"$lint")"
echo "lintian: no error, no warning in either package"

for deb in "$amd64" "$arm64"; do
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sort)
  want=$(printf '%s\n' ./usr/bin/catpath ./usr/share/doc/catpath/changelog.gz \
    ./usr/share/doc/catpath/copyright ./usr/share/man/man1/catpath.1.gz)
  [ "$contents" = "$want" ] || fail "$(basename "$deb") holds $contents"
  dpkg-deb -f "$deb" Version | grep -qx "$version" || fail "$(basename "$deb"): not version $version"
done

mkdir "$work/arm64"
dpkg-deb -x "$arm64" "$work/arm64"
[ "$(run_example /usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu "$work/arm64/usr/bin/catpath")" = \
  "$expected" ] || fail "arm64: the example differs"
echo "arm64: its binary runs the example under qemu"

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
