#!/usr/bin/env bash
# Installs the build into a temporary prefix, runs the installed catpath on
# the documented examples, and lints the installed man page, whose version
# is the project's.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/catpath"
test -f "$prefix/share/man/man1/catpath.1"
test -f "$prefix/share/doc/catpath/README.md"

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

version=$(bash "$src/packaging/version.sh")
head -n 1 "$prefix/share/man/man1/catpath.1" | grep -qF "\"catpath $version\"" ||
  { echo "the man page's header does not name version $version"; exit 1; }
