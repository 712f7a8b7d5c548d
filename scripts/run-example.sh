#!/usr/bin/env bash
# Builds Tolvarine and runs the sample job of examples/ end to end; the six
# outputs go to out/example/. Prints the exit code at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh
cmake -S . -B build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$(nproc)" --target Tolvarine
mkdir -p out/example
set +e
build/Tolvarine NONE MACELES USER examples/benzene.cif \
  out/example/comparison_results.txt out/example/alerts.rtf \
  out/example/structure_with_labels.png out/example/structure_heatmap.png \
  out/example/structure_with_descriptors.png out/example/output.cif
code=$?
set -e
echo "Exit code: $code"
exit "$code"
