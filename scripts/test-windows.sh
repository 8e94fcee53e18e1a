#!/usr/bin/env bash
# Cross-builds the core, the Windows back ends and the core tests with mingw-w64 and runs the
# tests headless under Wine. The window is not cross-built: Debian ships no Qt for mingw; nor
# is ravuve-cli, whose CLI11 and nlohmann-json Debian ships for the host only.
# Needs the packages of scripts/install-deps.sh --windows. Builds in build/windows/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/windows"
prefix="$out/prefix"
toolchain="$root/cmake/toolchain-mingw64.cmake"

# The test programs that run under Wine: the core folders on the simulated devices, and the
# Windows back ends with nothing attached.
tests=(link_tests hid_tests device_tests sim_tests upgrade_tests platform_tests trace_tests)

wine="$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
export WINEPREFIX="$out/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="mscoree=;mshtml="
# Wine's first start sets the prefix up, which is slow: once per build tree. The build runs
# its generator tools through Wine as well, in the same prefix.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$out"
  "$wine" wineboot --init > /dev/null 2>&1
  "$wineserver" --wait
fi

# GoogleTest for the target, from the sources Debian ships; built once per build tree.
if [ ! -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  cmake --build "$out/googletest"
  cmake --install "$out/googletest" > /dev/null
fi
# Boost is header-only; the target sees its headers, and only those, through the prefix.
mkdir -p "$prefix/include"
ln -sfn /usr/include/boost "$prefix/include/boost"

cmake -S "$root" -B "$out/core" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DRAVUVE_MINGW_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Debug -DRAVUVE_BUILD_UI=OFF -DRAVUVE_BUILD_CLI=OFF
cmake --build "$out/core" --target "${tests[@]}"

# A program that Wine stops (an unimplemented function, an unhandled exception) may still
# exit with 0, so a run counts as passed only when GoogleTest reached its closing verdict.
passed=0
failed=0
for test in "${tests[@]}"; do
  echo "== $test.exe (Wine)"
  log="$out/core/tests/$test.log"
  status=0
  "$wine" "$out/core/tests/$test.exe" 2>&1 | tee "$log" || status=$?
  if [ "$status" -eq 0 ] && grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
    passed=$((passed + 1))
  else
    echo "== $test.exe did not pass"
    failed=$((failed + 1))
  fi
done
"$wineserver" --wait
echo "Wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
