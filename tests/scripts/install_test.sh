#!/usr/bin/env bash
# Installs the build into a temporary prefix, runs the installed catpath on
# the documented examples, lints the installed man page, and, where dpkg is
# at hand, checks the Debian package that cpack makes.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/catpath"
test -f "$prefix/share/man/man1/catpath.1"

bash "$src/tests/scripts/docs_examples.sh" "$src" "$prefix/bin"

lint=$(groff -man -ww -z "$prefix/share/man/man1/catpath.1" 2>&1)
if command -v mandoc >/dev/null; then
  lint+=$(mandoc -Tlint -W warning "$prefix/share/man/man1/catpath.1" 2>&1 || true)
fi
if [ -n "$lint" ]; then
  printf 'man page lint:\n%s\n' "$lint"
  exit 1
fi
echo "man page lints clean"

if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$prefix/package" >/dev/null)
  deb=$(ls "$prefix"/package/catpath_*.deb)
  contents=$(dpkg-deb -c "$deb")
  grep -q ' ./usr/bin/catpath$' <<<"$contents"
  grep -q ' ./usr/share/man/man1/catpath.1$' <<<"$contents"
  info=$(dpkg-deb -I "$deb") # whole, so that grep -q cannot cut the pipe short
  for field in 'Package: catpath' 'Version: 2.0' 'Section: utils' 'Depends: libc6'; do
    grep -q "^ $field" <<<"$info" || { echo "package lacks '$field'"; echo "$info"; exit 1; }
  done
  echo "package $(basename "$deb") holds the tool and its man page"
fi
