# Sourced by the check scripts that CTest runs: gives them a temporary folder,
# $work, removed when the script ends (also when a signal stops it), and
# `fail MESSAGE`, which ends the check with the message on standard error.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
