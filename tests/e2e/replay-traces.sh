#!/usr/bin/env bash
# Plays the kernel traces the rig recorded (run-rig.sh's RUN_DIR/traces) back through
# ravuve-cli on the simulated side, as tests/replay plays the committed ones: each must play
# without a difference and end with its situation's exit code. Exits 77 (skipped) when the
# rig recorded none (its guest is not built).
#
#   replay-traces.sh REPLAY_TESTS TRACES
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 REPLAY_TESTS TRACES" >&2
  exit 2
fi
if ! compgen -G "$2/*.trace" > /dev/null; then
  echo "replay-traces.sh: skipped: no traces in $2; the rig records them (build e2e-guest first)" >&2
  exit 77
fi
RAVUVE_KERNEL_TRACES=$2 QT_QPA_PLATFORM=offscreen "$1" --gtest_filter='KernelTraces/*' --gtest_color=no
