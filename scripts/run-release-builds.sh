#!/usr/bin/env bash
# Builds Release trees with warnings as errors, with g++ in build-release-gcc/
# and clang++ in build-release-clang/, and runs every test of the clang one, so
# that a warning or a fault that only the optimiser brings out is found here.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel-levels.sh
scripts/ensure-deps.sh clang libgtest-dev
for compiler in g++ clang++; do
  case "$compiler" in g++) dir=build-release-gcc ;; clang++) dir=build-release-clang ;; esac
  scripts/configure-with-compiler.sh "$dir" "$compiler" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build "$dir"
done
cd build-release-clang
ctest --output-on-failure --timeout 600
