#!/usr/bin/env bash
# Builds Tolvarine and its tests in build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel-levels.sh
scripts/ensure-deps.sh libgtest-dev
cmake -S . -B build -DTOLVARINE_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build
cd build
ctest --output-on-failure --timeout 600
