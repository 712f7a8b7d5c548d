#!/usr/bin/env bash
# Builds Tolvarine and its tests in build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh libgtest-dev
cmake -S . -B build -DTOLVARINE_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
