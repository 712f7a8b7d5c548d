#!/usr/bin/env bash
# Builds the program and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs every test; any report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel-levels.sh
scripts/ensure-deps.sh libgtest-dev
cmake -S . -B build-asan -DTOLVARINE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-asan
cd build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --output-on-failure --timeout 900
