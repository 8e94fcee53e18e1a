#!/usr/bin/env bash
# README's first command as a new user runs it, on an X server of its own (xvfb-run): it has to
# get as far as starting ravuve-bench, and the bench has to be running still five seconds later.
# Then the command is stopped. Exits 0 when so, 1 otherwise.
#   run-top-command.sh [SECONDS]   how long to wait for the bench to start (default 600)
set -uo pipefail
cd "$(dirname "$0")/../.."
wait_for=${1:-600}
# The bench as the block starts it, and nothing else of that name.
pattern='^\./build/dev/tools/bench/ravuve-bench$'
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# A process group of its own, so that the command, its X server and the bench go together.
setsid xvfb-run -a bash tests/readme/run-readme-block.sh README.md '# RaVUVE Config' >"$log" 2>&1 &
group=$!
stop() { kill -TERM -- "-$group" 2>/dev/null; wait "$group" 2>/dev/null; }

verdict=1
started=0
for _ in $(seq "$wait_for"); do
  if ! kill -0 "$group" 2>/dev/null; then
    echo "README's first command ended before ravuve-bench ran:" >&2
    cat "$log" >&2
    exit 1
  fi
  if pgrep -f "$pattern" >/dev/null; then
    started=1
    sleep 5
    if pgrep -f "$pattern" >/dev/null; then
      verdict=0
    else
      echo "ravuve-bench ended within five seconds of its start:" >&2
      cat "$log" >&2
    fi
    break
  fi
  sleep 1
done
[ "$started" -eq 1 ] || { echo "ravuve-bench did not start within $wait_for s:" >&2; cat "$log" >&2; }
stop
[ "$verdict" -eq 0 ] && echo "README's first command: ravuve-bench started and ran"
exit "$verdict"
