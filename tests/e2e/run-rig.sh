#!/usr/bin/env bash
# Runs the end-to-end rig: the bridge serves the scenario's simulated devices, QEMU boots the
# guest with one usb-redir device per scenario device on a qemu-xhci controller and the
# control channel on its second serial port, and the guest's tests run on the real back ends.
# Fails when the guest's tests fail or the guest does not finish; then prints the failed
# checks and the tail of the guest's console. Exits 77 (skipped) when the guest is not built.
#
#   run-rig.sh BRIDGE GUEST_DIR SCENARIO RUN_DIR
#
# Environment: E2E_FILTER, a GoogleTest filter for the guest's programs (default all);
# E2E_TIMEOUT, seconds the guest may run (default 600). RUN_DIR keeps console.log (the
# guest's console), bridge.log and qemu.log, and in traces/ the traces the guest recorded
# (NAME.trace, from between its console lines "E2E-TRACE-BEGIN NAME" and "E2E-TRACE-END").
set -uo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 BRIDGE GUEST_DIR SCENARIO RUN_DIR" >&2
  exit 2
fi
bridge=$1
guest=$2
scenario=$3
run=$4
filter=${E2E_FILTER:-*}
limit=${E2E_TIMEOUT:-600}

# Without its guest the rig cannot run: that is a skip (77, as CTest is told), not a failure,
# so that a build configured with the rig passes its tests before e2e-guest is built.
for file in "$guest/vmlinuz" "$guest/initramfs.cpio" "$bridge"; do
  if [ ! -e "$file" ]; then
    echo "run-rig.sh: skipped: $file is missing; build the e2e-guest target first" >&2
    exit 77
  fi
done
rm -rf "$run"
mkdir -p "$run"
started=$(date +%s)

"$bridge" "$scenario" "$run" > "$run/bridge.out" 2> "$run/bridge.log" &
bridge_pid=$!
trap 'kill "$bridge_pid" 2>/dev/null; wait "$bridge_pid" 2>/dev/null' EXIT
for _ in $(seq 100); do
  grep -q ready "$run/bridge.out" 2>/dev/null && break
  kill -0 "$bridge_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q ready "$run/bridge.out" 2>/dev/null; then
  echo "run-rig.sh: the bridge did not start:" >&2
  cat "$run/bridge.log" >&2
  exit 1
fi

usb=()
for device in $(awk '$1 == "manager" || $1 == "k17" { print $2 }' "$scenario"); do
  usb+=(-chardev "socket,id=$device,path=$run/$device.sock" -device "usb-redir,chardev=$device,bus=xhci.0")
done
timeout "$limit" qemu-system-x86_64 \
  -machine pc -accel tcg -m 1024 -smp 1 -nodefaults -no-reboot -display none \
  -kernel "$guest/vmlinuz" -initrd "$guest/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 loglevel=4 e2e.filter=$filter" \
  -serial "file:$run/console.log" \
  -chardev "socket,id=control,path=$run/control.sock" -device isa-serial,chardev=control \
  -device qemu-xhci,id=xhci "${usb[@]}" 2> "$run/qemu.log"
qemu_status=$?
elapsed=$(( $(date +%s) - started ))

# The serial console ends its lines with CR LF.
console="$run/console.txt"
tr -d '\r' < "$run/console.log" > "$console" 2>/dev/null
mkdir -p "$run/traces"
awk -v folder="$run/traces" '
  /^E2E-TRACE-BEGIN [a-z0-9-]+$/ { file = folder "/" $2 ".trace"; printf "" > file; next }
  /^E2E-TRACE-END$/ { close(file); file = ""; next }
  file != "" { print > file }' "$console" 2>/dev/null
failed=0
if [ "$qemu_status" -ne 0 ]; then
  echo "run-rig.sh: QEMU ended with status $qemu_status (124: the guest ran past ${limit} s)"
  failed=1
fi
if ! grep -aq '^E2E-DONE' "$console" 2>/dev/null; then
  echo "run-rig.sh: the guest did not finish its tests"
  failed=1
fi
while read -r _ program status; do
  echo "run-rig.sh: guest program $program ended with status $status"
  [ "$status" = 0 ] || failed=1
done < <(grep -a '^E2E-RESULT' "$console" 2>/dev/null)
grep -a -E '^\[==========\]|^\[  PASSED  \]|^\[  FAILED  \]' "$console" 2>/dev/null

if [ "$failed" -ne 0 ]; then
  echo "---- failed checks ----"
  grep -a -A8 ': Failure$' "$console" 2>/dev/null
  echo "---- guest console, last 60 lines ----"
  tail -n 60 "$console" 2>/dev/null
  echo "---- bridge log, last 30 lines ----"
  tail -n 30 "$run/bridge.log"
  echo "---- QEMU ----"
  tail -n 20 "$run/qemu.log"
fi
echo "run-rig.sh: ${elapsed} s from the bridge's start to the guest's power-off"
exit "$failed"
