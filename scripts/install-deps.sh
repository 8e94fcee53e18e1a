#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and ravuve-bench need, and those of the
# Windows cross-build whose tests run under Wine (scripts/test-windows.sh).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  libusb-1.0-0-dev libhidapi-dev
  libgtest-dev libgmock-dev libboost-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix googletest wine64
)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
