#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and ravuve-bench need.
#   --windows  also those of the Windows cross-build, whose tests run under Wine
#              (scripts/test-windows.sh): mingw-w64, Wine, dpkg-source to unpack Qt's source
#              package for its cross-build, NSIS for the installer, osslsigncode and openssl
#              for signing and its test
#   --package  also those that make and check the Debian package (cmake --workflow --preset
#              package; lintian)
#   --e2e      also those of the end-to-end rig of tests/e2e: QEMU, usbredir, and what its
#              guest is built from (busybox, udev, cpio); the guest's kernel package is fetched
#              with apt-get download when the guest is built
#   --fuzz     also those of the fuzz preset: clang with its sanitizer and libFuzzer runtimes,
#              and llvm for llvm-symbolizer (readable reports) and the coverage tools (the asan
#              preset builds with g++, whose sanitizer runtimes come with it)
#   --report   also Chromium, in which a test renders ravuve-cli's commissioning report
#   --ansible  also ansible-core, for the playbooks' fleet test (ansible/tests/fleet-test.sh)
#   --bench    also those the benchmarks take their figures with: an X server (Xvfb) for the
#              window's first pixels, valgrind for instruction counts
# Runs apt-get as root, or through sudo for another user.
set -euo pipefail
usage="usage: $0 [--windows] [--package] [--e2e] [--fuzz] [--report] [--ansible] [--bench]"
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libxkbcommon-dev libxcb1-dev libcli11-dev nlohmann-json3-dev
  libusb-1.0-0-dev libhidapi-dev
  libgtest-dev libgmock-dev libboost-dev libbenchmark-dev
  desktop-file-utils appstream
  # A proportional sans-serif font for the windows: with only the metric-compatible fonts,
  # fontconfig may answer sans-serif with a monospaced one.
  fonts-dejavu-core fonts-liberation
)
windows_packages=(g++-mingw-w64-x86-64-posix googletest wine64 dpkg-dev xz-utils debian-archive-keyring
                  nsis osslsigncode openssl)
package_packages=(dpkg-dev file lintian)
e2e_packages=(qemu-system-x86 libusbredirparser-dev busybox-static udev cpio)
fuzz_packages=(clang libclang-rt-dev llvm)
report_packages=(chromium)
ansible_packages=(ansible-core)
bench_packages=(xvfb xauth valgrind)
for option in "$@"; do
  case "$option" in
    --windows) packages+=("${windows_packages[@]}") ;;
    --package) packages+=("${package_packages[@]}") ;;
    --e2e) packages+=("${e2e_packages[@]}") ;;
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    --report) packages+=("${report_packages[@]}") ;;
    --ansible) packages+=("${ansible_packages[@]}") ;;
    --bench) packages+=("${bench_packages[@]}") ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    cat >&2 <<MESSAGE
$0: installing packages needs root, and sudo is not installed.
Run this script as root, for example:
  su -c 'bash $0 $*'
or have an administrator install these packages:
  ${packages[*]}
MESSAGE
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}"
