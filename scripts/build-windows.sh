#!/usr/bin/env bash
# Builds ravuve-config.exe, ravuve-cli.exe and ravuve-bench.exe for 64-bit Windows (optimised as
# the release preset is; without the tests, though a tree in which scripts/test-windows.sh ran
# keeps what it built) in build/windows/release/, and from them the installer and the portable
# archive (scripts/package-windows.sh), signed when RAVUVE_SIGN_PKCS12 is set. The options
# are those of the project's configure step, the installation settings above all:
#   bash scripts/build-windows.sh -DRAVUVE_MANAGER_INTERFACE_GUID={...} -DRAVUVE_K17_VID=0x1234 ...
# Needs the packages of scripts/install-deps.sh --windows.
set -euo pipefail
source "$(dirname "$0")/windows-env.sh"
cmake_windows "$release" "${release_options[@]}" -DRAVUVE_BUILD_TESTS=OFF "$@"
cmake --build "$release"
bash "$root/scripts/package-windows.sh" "$release"
