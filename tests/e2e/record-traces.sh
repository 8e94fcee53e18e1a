#!/usr/bin/env bash
# Records tests/replay's kernel traces anew: runs the rig with the guest's trace tests alone
# (ravuve-cli on the real back ends, tests/replay/KernelSituations.cpp), plays what they
# recorded back on the simulated side, and only when every trace plays without a difference
# copies them into DEST (tests/replay/traces). Run through the build's e2e-record-traces target.
#
#   record-traces.sh BRIDGE GUEST_DIR SCENARIO RUN_DIR REPLAY_TESTS DEST
set -uo pipefail
if [ $# -ne 6 ]; then
  echo "usage: $0 BRIDGE GUEST_DIR SCENARIO RUN_DIR REPLAY_TESTS DEST" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
E2E_FILTER='Situations/KernelTrace.*' bash "$here/run-rig.sh" "$1" "$2" "$3" "$4" || exit 1
bash "$here/replay-traces.sh" "$5" "$4/traces" || exit 1
cp "$4"/traces/*.trace "$6/"
echo "record-traces.sh: $(cd "$4/traces" && ls -- *.trace | tr '\n' ' ')written to $6"
