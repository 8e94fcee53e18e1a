#!/usr/bin/env bash
# ravuve-bench ended by its command line: --replay or --screenshots without its argument is a
# usage fault, exit 2 and a line that names the option, told before a display is looked for
# (none is given here), not the bench started in its place.
#   bash tests/bench/CommandLineExit.sh path/to/ravuve-bench
set -uo pipefail
bench=${1:?usage: $0 path/to/ravuve-bench}
for option in --replay --screenshots; do
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bench" "$option" 2>&1 >/dev/null)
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
