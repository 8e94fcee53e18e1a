#!/usr/bin/env bash
# ravuve-bench ended by its command line, before a display is looked for (none is given here):
# --version and --help answer on standard output with exit 0; --replay or --screenshots without
# its argument is a usage fault, exit 2 and a line that names the option, not the bench started
# in its place.
#   bash tests/bench/CommandLineExit.sh path/to/ravuve-bench VERSION
set -uo pipefail
bench=${1:?usage: $0 path/to/ravuve-bench VERSION}
version=${2:?usage: $0 path/to/ravuve-bench VERSION}
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bench" "$@"; }

out=$(run --version 2>/dev/null)
rc=$?
if [ "$rc" -ne 0 ] || [ "$out" != "ravuve-bench $version" ]; then
  echo "FAIL: ravuve-bench --version: exit $rc, said: $out" >&2
  exit 1
fi
out=$(run --help 2>/dev/null)
rc=$?
if [ "$rc" -ne 0 ] || ! grep -q -- '^usage: ravuve-bench .*--replay FILE' <<<"$out"; then
  echo "FAIL: ravuve-bench --help: exit $rc, said: $out" >&2
  exit 1
fi
for option in --replay --screenshots; do
  err=$(run "$option" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne 2 ]; then
    echo "FAIL: ravuve-bench $option: exit $rc, expected 2: $err" >&2
    exit 1
  fi
  if ! grep -q -- "^ravuve-bench: $option needs " <<<"$err"; then
    echo "FAIL: ravuve-bench $option: no line names the option: $err" >&2
    exit 1
  fi
done
