#!/usr/bin/env bash
# Checks what configuring says on a machine without GoogleTest, which CMake is
# told to act out (CMAKE_DISABLE_FIND_PACKAGE_GTest): with the tests on it
# must stop with a message that names the package and the option that leaves
# the tests out, and with that option it must configure. Each configure gets a
# fresh build folder in a temporary folder.
#
#   scripts/check-missing-gtest.sh [C++ compiler] [CMake generator]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
compiler=${1:-c++}
generator=${2:-Unix Makefiles}

. "$root/scripts/check-scratch.sh"

# configure NAME [cmake arguments...]: configures into $work/NAME, output in
# $work/NAME.log; returns cmake's status.
configure() {
  local name=$1
  shift
  cmake -S "$root" -B "$work/$name" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "$@" >"$work/$name.log" 2>&1
}

# CMake wraps and indents the text of a message; compare it with its white
# space folded.
expected="GoogleTest was not found, and the tests need it. Install it (on Debian,\
 the package libgtest-dev), or configure with -DTOLVARINE_TESTS=OFF to build\
 the program without the tests."
if configure tests-on; then
  cat "$work/tests-on.log" >&2
  fail "configuring with the tests on and no GoogleTest succeeded"
fi
folded=$(tr -s ' \n' '  ' <"$work/tests-on.log")
if [[ "$folded" != *"$expected"* ]]; then
  cat "$work/tests-on.log" >&2
  fail "configuring without GoogleTest did not say: $expected"
fi
echo "ok: with the tests on, configuring stops with the message"

if ! configure tests-off -DTOLVARINE_TESTS=OFF; then
  cat "$work/tests-off.log" >&2
  fail "configuring with -DTOLVARINE_TESTS=OFF and no GoogleTest failed"
fi
echo "ok: with -DTOLVARINE_TESTS=OFF, configuring needs no GoogleTest"
