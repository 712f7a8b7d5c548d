#!/usr/bin/env bash
# Times the driver's input checks on generated 10 MiB CIF files next to
# `iconv -f UTF-8 -t UTF-16LE` and `wc -l` on the same files, and measures the
# peak memory of one run of the checks in a process of its own.
#
#   bench/run_cif_bench.sh [path/to/cif_checks_bench] [work directory]
#
# Without a path, the program is first built in build-bench/ of the project,
# at the parallel level the caller set for the project's scripts (every
# processor otherwise), and run from there, from whatever folder the script is
# started; a path given, like the work directory, is taken from that folder.
# The generated files (about 80 MB) stay in a work directory that is named,
# which is created when missing; without one they go to a temporary folder
# that is removed on exit.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${1:-}" ]; then
  bench=$1
  if [ ! -x "$bench" ]; then
    echo "run_cif_bench.sh: no benchmark program at $bench; without a path the script builds one" >&2
    exit 1
  fi
else
  (
    cd "$root"
    . scripts/parallel-levels.sh
    scripts/ensure-deps.sh
    cmake -S . -B build-bench -DTOLVARINE_BENCH=ON -DTOLVARINE_TESTS=OFF \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    cmake --build build-bench --target cif_checks_bench
  )
  bench=$root/build-bench/bench/cif_checks_bench
fi
if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A run stopped by a signal leaves through the trap above as well.
  trap 'exit 1' INT TERM HUP
fi
runs=7

# Best wall-clock time of $runs runs of a command, in milliseconds.
best_ms() {
  local best=""
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    local ms=$(( (end - start) / 1000 ))
    if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
  done
  printf '%d.%01d' $((best / 1000)) $(((best % 1000) / 100))
}

"$bench" generate "$work" >/dev/null
printf '%-28s %10s %10s %12s %12s %10s\n' file "iconv ms" "wc -l ms" "checks ms" "process ms" "max RSS"
for file in "$work"/*.cif; do
  iconv_ms=$(best_ms iconv -f UTF-8 -t UTF-16LE "$file")
  wc_ms=$(best_ms wc -l "$file")
  checks_ms=$("$bench" run "$file" "$runs" | sed -n 's/.*driver checks \([0-9.]*\) ms.*/\1/p')
  process_ms=$(best_ms "$bench" once "$file")
  rss_kb=$( { /usr/bin/time -v "$bench" once "$file" >/dev/null || true; } 2>&1 |
            sed -n 's/.*Maximum resident set size (kbytes): //p')
  printf '%-28s %10s %10s %12s %12s %7s KiB\n' "$(basename "$file")" "$iconv_ms" "$wc_ms" \
         "$checks_ms" "$process_ms" "$rss_kb"
done
echo "checks ms: best in-process time of the validator plus, when it passes, the summary."
echo "process ms: best wall-clock time of a process that runs the checks once (start-up included)."
for file in "$work"/*.cif; do "$bench" run "$file" 1; done
