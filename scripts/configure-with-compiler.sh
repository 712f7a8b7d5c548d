#!/usr/bin/env bash
# Configures the build folder DIR (relative to the project) with the C++
# compiler COMPILER and the further cmake arguments given. CMake takes a
# compiler only when it first configures a folder, so a folder configured with
# another compiler is removed and configured afresh: a cached compiler never
# silently stays.
#
#   scripts/configure-with-compiler.sh DIR COMPILER [cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
compiler=$(command -v "$2") || { echo "$2 not found on PATH" >&2; exit 1; }
shift 2
cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$cached" ] && [ "$cached" != "$compiler" ]; then
  echo "$dir was configured with $cached; configuring it afresh with $compiler"
  rm -rf "$dir"
fi
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" "$@"
