#!/usr/bin/env bash
# Runs a command block of README.md as a user would type it: the first ```sh block after the
# heading HEADING, from the source directory, each command in turn, stopping at the first that
# fails. Placeholders a user would fill in (a path to the maker's images, a prefix) are replaced
# by the literal substitutions FROM=TO given; nothing else of the block is changed.
#   run-readme-block.sh README HEADING [FROM=TO ...]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 README HEADING [FROM=TO ...]" >&2
  exit 2
fi
readme=$1
heading=$2
shift 2

block=$(awk -v heading="$heading" '
  $0 == heading { found = 1; next }
  found && !inside && /^```sh$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }
' "$readme")
if [ -z "$block" ]; then
  echo "$0: no sh block after the heading '$heading' in $readme" >&2
  exit 1
fi
for substitution in "$@"; do
  from=${substitution%%=*}
  to=${substitution#*=}
  if [[ "$block" != *"$from"* ]]; then
    echo "$0: the block after '$heading' no longer holds '$from'" >&2
    exit 1
  fi
  block=${block//"$from"/"$to"}
done
echo "== $heading, as run:"
printf '%s\n' "$block"
cd "$(dirname "$readme")"
bash -euo pipefail -c "$block"
