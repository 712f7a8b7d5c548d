#!/usr/bin/env bash
# Checks that the tests reading the shared CIF files skip, and do not fail,
# when their folder is missing at the time they run: the test program runs
# them with TOLVARINE_SHARED_TESTDATA naming a folder that does not exist, and
# each of them must be reported skipped, with the program ending in success.
#
#   scripts/check-missing-testdata-skip.sh TEST-PROGRAM
set -euo pipefail
program=$1
# Named one by one, so that a test renamed away from this list fails the
# check rather than leaving it to run nothing.
tests=(RealCifFilesTest.EachPassesTheDriversChecks ProgramInputTest.SummaryLineOfRealFiles)

. "$(dirname "$0")/check-scratch.sh"

filter=$(IFS=:; echo "${tests[*]}")
code=0
TOLVARINE_SHARED_TESTDATA="$work/missing" "$program" --gtest_filter="$filter" \
  >"$work/out.log" 2>&1 || code=$?
cat "$work/out.log"
[ "$code" -eq 0 ] || fail "the test program ended with exit code $code"
for test in "${tests[@]}"; do
  grep -qxF "[ RUN      ] $test" "$work/out.log" || fail "$test did not run"
  grep -qF "[  SKIPPED ] $test (" "$work/out.log" || fail "$test was not skipped"
done
grep -qxF "No shared CIF files: $work/missing/cif is not a folder" "$work/out.log" ||
  fail "the skipped tests did not say where they looked"
echo "ok: each test of the shared CIF files is skipped while its folder is missing"
