#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and ravuve-bench need.
# With --windows also those of the Windows cross-build, whose tests run under Wine
# (scripts/test-windows.sh); with --e2e those of the end-to-end rig of tests/e2e (QEMU,
# usbredir, and what its guest is built from: busybox, udev, cpio; the guest's kernel package
# is fetched with apt-get download when the guest is built).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev fonts-liberation
  libusb-1.0-0-dev libhidapi-dev
  libgtest-dev libgmock-dev libboost-dev libbenchmark-dev
)
windows_packages=(g++-mingw-w64-x86-64-posix googletest wine64)
e2e_packages=(qemu-system-x86 libusbredirparser-dev busybox-static udev cpio)
for option in "$@"; do
  case "$option" in
    --windows) packages+=("${windows_packages[@]}") ;;
    --e2e) packages+=("${e2e_packages[@]}") ;;
    *) echo "usage: $0 [--windows] [--e2e]" >&2; exit 2 ;;
  esac
done
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
