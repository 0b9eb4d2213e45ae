#!/usr/bin/env bash
# Builds catpath and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release
