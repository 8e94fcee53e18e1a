#!/usr/bin/env bash
# The idle poll's cost in the end-to-end guest: boots it twice in turns, ROUNDS times (default
# 3), with no manager and no K17, once with nothing on its USB controller but the root hubs and
# once with foreign devices (a keyboard and a tablet behind a hub, a memory stick), and runs
# e2e_guest_idle_bench in it (SECONDS measured, default 10). Prints each boot's figures and the
# medians side by side. A listing that read the bus again at each step would cost about
# bus_read_us more (libusb's device list) and a K17 listing about hid_unwatched_us (a read of
# class/hidraw) or hid_enumerate_us (hidapi's enumeration), which grow with the foreign
# devices.
#
#   run-idle-bench.sh GUEST_DIR RUN_DIR [SECONDS] [ROUNDS]
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 GUEST_DIR RUN_DIR [SECONDS] [ROUNDS]" >&2
  exit 2
fi
guest=$1
run=$2
seconds=${3:-10}
rounds=${4:-3}
for file in "$guest/vmlinuz" "$guest/initramfs.cpio"; do
  if [ ! -e "$file" ]; then
    echo "run-idle-bench.sh: $file is missing; build the e2e-guest target first" >&2
    exit 1
  fi
done
rm -rf "$run"
mkdir -p "$run"
truncate -s 16M "$run/stick.img"

boot() { # NAME QEMU_DEVICE_ARGUMENTS...
  local name=$1
  shift
  timeout 600 qemu-system-x86_64 \
    -machine pc -accel tcg -m 1024 -smp 1 -nodefaults -no-reboot -display none \
    -kernel "$guest/vmlinuz" -initrd "$guest/initramfs.cpio" \
    -append "console=ttyS0 panic=-1 loglevel=4 e2e.bench=$seconds" \
    -serial "file:$run/$name.log" -device qemu-xhci,id=xhci "$@" 2> "$run/$name.qemu.log"
  tr -d '\r' < "$run/$name.log" | grep -a '^E2E-BENCH ' | sed 's/^E2E-BENCH //' > "$run/$name.txt"
  if ! grep -q '^hid_enumerate_us ' "$run/$name.txt"; then
    echo "run-idle-bench.sh: the $name guest gave no figures; its console:" >&2
    tr -d '\r' < "$run/$name.log" | tail -n 30 >&2
    exit 1
  fi
}

foreign=(-device usb-hub,bus=xhci.0,port=1 -device usb-kbd,bus=xhci.0,port=1.1
         -device usb-tablet,bus=xhci.0,port=1.2
         -drive if=none,id=stick,format=raw,file="$run/stick.img" -device usb-storage,bus=xhci.0,port=2,drive=stick)
for round in $(seq "$rounds"); do
  boot "plain-$round"
  boot "foreign-$round" "${foreign[@]}"
  for kind in plain foreign; do
    echo "round $round, $kind: $(tr '\n' ' ' < "$run/$kind-$round.txt")"
  done
done

# The median of a figure over the rounds of a kind.
median() { # KIND FIGURE
  cat "$run/$1"-*.txt | awk -v figure="$2" '$1 == figure { print $2 }' | sort -g |
    awk '{ value[NR] = $1 } END { if (NR) print value[int((NR + 1) / 2)] }'
}
printf '\n%-20s %12s %12s %10s\n' figure "without" "with foreign" ratio
for figure in usb_devices hidraw_nodes window_us_per_tick bulk_listing_us hid_listing_us bus_read_us hid_unwatched_us hid_enumerate_us; do
  plain=$(median plain "$figure")
  with=$(median foreign "$figure")
  ratio=$(awk -v a="$with" -v b="$plain" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf '%-20s %12s %12s %10s\n' "$figure" "$plain" "$with" "$ratio"
done
echo "(medians of $rounds boots each, $seconds s measured; CPU time in the guest under QEMU's software emulation)"
