#!/usr/bin/env bash
# Checks how scripts/run-fuzzers.sh takes its arguments, without building or
# running anything: a copy of it runs in a temporary project whose only other
# script, the parallel-levels file it sources once the arguments are checked,
# prints what was accepted and ends the run there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

. "$root/scripts/check-scratch.sh"
mkdir -p "$work/project/scripts" "$work/with-cif/cif" "$work/without-cif"
cp "$root/scripts/run-fuzzers.sh" "$work/project/scripts/"
cat >"$work/project/scripts/parallel-levels.sh" <<'EOF'
echo "accepted: seconds=$seconds testdata=$testdata"
exit 0
EOF
cd "$work"

status=0
# check EXPECTED-EXIT EXPECTED-OUTPUT [ARGUMENT...]: the script's exit code and
# its whole output (standard output and error together).
check() {
  local expected_code=$1 expected_output=$2
  shift 2
  local output code=0
  output=$(project/scripts/run-fuzzers.sh "$@" 2>&1) || code=$?
  local shown="(no arguments)"
  [ $# -eq 0 ] || shown=$(printf "'%s' " "$@")
  if [ "$code" != "$expected_code" ] || [ "$output" != "$expected_output" ]; then
    echo "FAILED: run-fuzzers.sh $shown"
    echo "  expected exit $expected_code: $expected_output"
    echo "  got exit $code: $output"
    status=1
  else
    echo "ok: run-fuzzers.sh $shown"
  fi
}

check 0 "accepted: seconds=60 testdata="
check 0 "accepted: seconds=5 testdata=" 5
check 0 "accepted: seconds=5 testdata=$work/with-cif" 5 with-cif
check 0 "accepted: seconds=5 testdata=$work/with-cif" 5 "$work/with-cif"

seconds_message="run-fuzzers.sh: seconds must be a whole number above 0, not"
check 2 "$seconds_message ''" ''
check 2 "$seconds_message ''" '' with-cif
check 2 "$seconds_message '0'" 0
check 2 "$seconds_message '-5'" -5
check 2 "$seconds_message '05'" 05
check 2 "$seconds_message '5 '" '5 '
check 2 "$seconds_message 'ten'" ten

check 2 "run-fuzzers.sh: the testdata folder, when given, must not be empty" 5 ''
folder_message="run-fuzzers.sh: testdata folder"
check 2 "$folder_message 'missing' does not exist (looked for $work/missing)" 5 missing
check 2 "$folder_message 'without-cif' has no cif/ folder (looked for $work/without-cif/cif)" \
  5 without-cif
exit "$status"
