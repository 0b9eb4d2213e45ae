#!/usr/bin/env bash
# Prints the project's version, as project() in CMakeLists.txt states it:
# the one place it is written.  Usage: bash packaging/version.sh
set -euo pipefail
version=$(sed -n 's/^project(catpath VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[ -n "$version" ] || { echo "version.sh: no version in CMakeLists.txt" >&2; exit 1; }
echo "$version"
