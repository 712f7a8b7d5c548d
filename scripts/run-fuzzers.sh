#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan in
# build-fuzz/ and runs each for a bounded time (seconds, default 60), seeded
# with the default settings file and the shared CIF files of testdata-dir/cif
# (by default ../shared/testdata beside the project, used when present). A
# relative testdata-dir is taken from the folder the script is started in. A
# crash, a broken property or a file left in a fuzzer's temporary folder stops
# with a failure; the input is left in build-fuzz/.
#
#   scripts/run-fuzzers.sh [seconds] [testdata-dir]
set -euo pipefail
# Only an argument left out takes the default: one given empty, as a script
# with an unset variable passes it, is as wrong as any other value.
seconds="${1-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "run-fuzzers.sh: seconds must be a whole number above 0, not '$seconds'" >&2
  exit 2
fi
testdata=""
if [ $# -ge 2 ]; then
  if [ -z "$2" ]; then
    echo "run-fuzzers.sh: the testdata folder, when given, must not be empty" >&2
    exit 2
  fi
  case "$2" in
    /*) testdata=$2 ;;
    *) testdata=$PWD/$2 ;;
  esac
  # A folder named by the caller that cannot seed the run is a mistake, not an
  # option: say so rather than fuzz with fewer seeds than asked for.
  if [ ! -d "$testdata" ]; then
    echo "run-fuzzers.sh: testdata folder '$2' does not exist (looked for $testdata)" >&2
    exit 2
  fi
  if [ ! -d "$testdata/cif" ]; then
    echo "run-fuzzers.sh: testdata folder '$2' has no cif/ folder (looked for $testdata/cif)" >&2
    exit 2
  fi
fi
cd "$(dirname "$0")/.."
. scripts/parallel-levels.sh
if [ -z "$testdata" ]; then
  if [ -d ../shared/testdata/cif ]; then
    testdata=../shared/testdata
  else
    echo "No shared CIF files in ../shared/testdata beside the project; seeding with examples/ only"
  fi
fi
# libclang-rt-dev (libFuzzer and the sanitizers' runtime) comes from the same
# Debian source as clang and follows its version.
scripts/ensure-deps.sh clang libclang-rt-dev
scripts/configure-with-compiler.sh build-fuzz clang++ -DTOLVARINE_FUZZ=ON -DTOLVARINE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-fuzz

seeds=build-fuzz/seeds
rm -rf "$seeds" && mkdir -p "$seeds/cif" "$seeds/settings"
if [ -n "$testdata" ]; then
  shopt -s nullglob
  shared=("$testdata"/cif/*.cif)
  shopt -u nullglob
  if [ ${#shared[@]} -eq 0 ]; then
    echo "run-fuzzers.sh: no .cif files in $testdata/cif" >&2
    exit 2
  fi
  cp "${shared[@]}" "$seeds/cif/"
fi
cp examples/*.cif "$seeds/cif/"
# The default settings file, as the program writes it on its first run beside
# a fresh copy of itself.
scratch=build-fuzz/default-settings
rm -rf "$scratch" && mkdir -p "$scratch"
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
  # Each fuzzer gets a temporary folder of its own inside build-fuzz/, which
  # must be empty when it ends: a fuzzer that leaves a file behind would
  # otherwise fill the system's temporary folder run after run.
  tmp="build-fuzz/tmp/$name"
  rm -rf "$tmp" && mkdir -p "$tmp"
  echo "== $name for ${seconds}s"
  log="build-fuzz/$name.log"
  if ! (cd build-fuzz && TMPDIR="$PWD/tmp/$name" "../$fuzzer" -max_total_time="$seconds" \
          -max_len=65536 -print_final_stats=1 "../$corpus" "../$seed" >"../$log" 2>&1); then
    tail -n 60 "$log"
    echo "$name failed; the input that broke it is in build-fuzz/"
    exit 1
  fi
  left=$(find "$tmp" -mindepth 1)
  if [ -n "$left" ]; then
    echo "$name left files in its temporary folder:"
    echo "$left"
    exit 1
  fi
  grep -E "stat::number_of_executed_units" "$log"
done
