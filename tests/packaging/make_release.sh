#!/usr/bin/env bash
# Makes the release twice, from two clones of this checkout's last commit in
# different folders, one after the other, and checks that every file is the
# same, byte for byte, that each file the release names is there, and that
# SHA256SUMS holds.  The first release is left in OUT for the tests of the
# files.  Skipped (77) where the sources are not a git checkout.
# Usage: make_release.sh SOURCE_DIR OUT
set -euo pipefail
src=$1
out=$2
if ! git -C "$src" rev-parse --verify -q HEAD >/dev/null; then
  echo "not a git checkout: no release to make"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
# The clones have no Zig of their own: both use this checkout's, and its cache.
export CATPATH_ZIG=${CATPATH_ZIG:-$src/build/tools/zig-$(cat "$src/cmake/zig-version")/zig}
git clone -q --no-hardlinks "$src" "$work/one/catpath"
git clone -q --no-hardlinks "$src" "$work/a/second/folder/of/another/name"
start=$SECONDS
bash "$work/one/catpath/packaging/release.sh" "$out" >/dev/null
echo "release made in $((SECONDS - start)) s"
bash "$work/a/second/folder/of/another/name/packaging/release.sh" "$work/again" >/dev/null

version=$(bash "$src/packaging/version.sh")
expected="BUILDINFO
SHA256SUMS
catpath-$version-aarch64-linux.tar.gz
catpath-$version-arm-linux.tar.gz
catpath-$version-arm64-macos.tar.gz
catpath-$version-i686-linux.tar.gz
catpath-$version-windows-x86_64.zip
catpath-$version-x86_64-linux.tar.gz
catpath-$version-x86_64-macos.tar.gz
catpath-$version.tar.gz
catpath_${version}_amd64.deb
catpath_${version}_arm64.deb
catpath_${version}_armhf.deb
catpath_${version}_i386.deb"
got=$(cd "$out" && ls | LC_ALL=C sort)
if [ "$got" != "$(LC_ALL=C sort <<<"$expected")" ]; then
  printf 'the release holds\n%s\nnot\n%s\n' "$got" "$expected"
  exit 1
fi
(cd "$out" && sha256sum --quiet -c SHA256SUMS)
for file in $got; do
  cmp "$out/$file" "$work/again/$file" || { echo "$file differs between the two releases"; exit 1; }
  printf '%-40s %8d bytes, the same in both\n' "$file" "$(stat -c %s "$out/$file")"
done
