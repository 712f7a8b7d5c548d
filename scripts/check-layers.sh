#!/usr/bin/env bash
# Checks that the folders under src/ depend one way: a file includes only
# headers of its own folder or of folders below it. Prints each include that
# points upward or sideways and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Lowest first; folders on one level may not include each other.
declare -A level=([platform]=0 [reporting]=1 [cif]=2 [settings]=2 [simulation]=3 [driver]=4)

status=0
while IFS= read -r file; do
  dir="${file%%/*}"
  if [ "$dir" = "$file" ]; then own=99; else own="${level[$dir]:-}"; fi
  if [ -z "$own" ]; then
    echo "src/$file: folder '$dir' has no place in the layers"; status=1; continue
  fi
  while IFS= read -r target; do
    tdir="${target%%/*}"
    [ "$tdir" = "$dir" ] && continue
    tlevel="${level[$tdir]:-}"
    if [ -z "$tlevel" ] || [ "$tlevel" -ge "$own" ]; then
      echo "src/$file includes $target, which is not below it"; status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort)
exit "$status"
