#!/usr/bin/env bash
# Checks that the build keeps the data/ folder beside the program current, on
# a copy of the project in a temporary folder so that data/ can be changed:
# after an edited, an added and a removed file, and after the copied folder
# is removed, the next build must leave a copy equal to data/, and no build
# may write into the source tree.
#
#   scripts/check-data-copy.sh [C++ compiler] [CMake generator]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/parallel-levels.sh"
compiler=${1:-c++}
generator=${2:-Unix Makefiles}

. "$root/scripts/check-scratch.sh"
project=$work/project
build=$work/build
mkdir "$project"
cp -R "$root/CMakeLists.txt" "$root/src" "$root/data" "$project/"

# Every folder and file of the copied project, with the bytes' checksum.
snapshot() {
  (cd "$project" && find . -printf '%y %p\n' | LC_ALL=C sort &&
     find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}

# The folder that the program's data must be copied into.
copied_data() {
  local program
  program=$(find "$build" -maxdepth 2 -type f -name Tolvarine | head -n 1)
  [ -n "$program" ] || fail "no program was built"
  echo "$(dirname "$program")/data"
}

# Builds the given target (the default one without) and checks the copy
# beside the program against data/; `step` names what was changed before.
build_and_compare() {
  local step=$1
  shift
  local before
  before=$(snapshot)
  if ! cmake --build "$build" "$@" >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    fail "the build after '$step' failed"
  fi
  [ "$(snapshot)" = "$before" ] || fail "the build after '$step' wrote into the source tree"
  local copy
  copy=$(copied_data)
  diff -r "$project/data" "$copy" >&2 ||
    fail "after '$step' and a build, $copy differs from data/"
  echo "ok: $step"
}

cmake -S "$project" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
  -DTOLVARINE_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure"; }

# The example script builds the program alone; that must bring the data too.
build_and_compare "first build of the program alone" --target Tolvarine

printf 'An edited placeholder.\n' >>"$project/data/placeholder_comparison_results.txt"
build_and_compare "edit a placeholder"

printf 'added\n' >"$project/data/added_note.txt"
build_and_compare "add a file"

rm "$project/data/placeholder_heatmap.png"
build_and_compare "remove a file"

copy=$(copied_data)
rm -rf "$copy"
build_and_compare "remove the copied folder" --target Tolvarine
