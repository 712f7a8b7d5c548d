#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan in
# build-fuzz/ and runs each for a bounded time (seconds, default 60), seeded
# with the default settings file and the shared CIF files (testdata-dir, by
# default ../shared/testdata beside the project). A crash or a broken
# property stops with a failure; the input is left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel-levels.sh
seconds="${1:-60}"
testdata="${2:-../shared/testdata}"
# libclang-rt-dev (libFuzzer and the sanitizers' runtime) comes from the same
# Debian source as clang and follows its version.
scripts/ensure-deps.sh clang libclang-rt-dev
scripts/configure-with-compiler.sh build-fuzz clang++ -DTOLVARINE_FUZZ=ON -DTOLVARINE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-fuzz

seeds=build-fuzz/seeds
rm -rf "$seeds" && mkdir -p "$seeds/cif" "$seeds/settings"
if [ -d "$testdata/cif" ]; then cp "$testdata"/cif/*.cif "$seeds/cif/"; fi
cp examples/*.cif "$seeds/cif/"
# The default settings file, as the program writes it on its first run.
scratch=$(mktemp -d)
cp build-fuzz/Tolvarine "$scratch/"
"$scratch/Tolvarine" >/dev/null 2>&1 || true
[ -f "$scratch/appsettings.json" ] && cp "$scratch/appsettings.json" "$seeds/settings/"
rm -rf "$scratch"

export ASAN_OPTIONS=detect_leaks=1
for fuzzer in build-fuzz/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer")
  case "$name" in
    settings_*) seed="$seeds/settings" ;;
    *) seed="$seeds/cif" ;;
  esac
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  log="build-fuzz/$name.log"
  if ! (cd build-fuzz && "../$fuzzer" -max_total_time="$seconds" -max_len=65536 \
          -print_final_stats=1 "../$corpus" "../$seed" >"../$log" 2>&1); then
    tail -n 60 "$log"
    echo "$name failed; the input that broke it is in build-fuzz/"
    exit 1
  fi
  grep -E "stat::number_of_executed_units" "$log"
done
