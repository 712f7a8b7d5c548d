#!/usr/bin/env bash
# Builds Tolvarine alone (no tests, so no GoogleTest) in build-example/ and runs
# the sample job of examples/ end to end; the six outputs go to out/example/.
# Prints the exit code at the end. The mode words are in the built-in lists
# and in those of the default settings file, so the job runs the same on the
# first run, which writes that file beside the program, and on every later one.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel-levels.sh
scripts/ensure-deps.sh
cmake -S . -B build-example -DTOLVARINE_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-example --target Tolvarine
mkdir -p out/example
set +e
build-example/Tolvarine NONE TURBO_QUANTREL USER examples/benzene.cif \
  out/example/comparison_results.txt out/example/alerts.rtf \
  out/example/structure_with_labels.png out/example/structure_heatmap.png \
  out/example/structure_with_descriptors.png out/example/output.cif
code=$?
set -e
echo "Exit code: $code"
exit "$code"
