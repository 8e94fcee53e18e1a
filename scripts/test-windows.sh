#!/usr/bin/env bash
# Cross-builds the whole project for Windows with mingw-w64 and Qt for Windows (built from
# Debian's source by scripts/build-qt-mingw.sh, or taken from its cache), and tests it under
# Wine, headless:
#   - every test program of the build (the core's, the Windows back ends', the window's, the
#     bench's, the CLI's), on Qt's offscreen platform;
#   - ravuve-bench.exe --screenshots, which writes the tour's pictures;
#   - the programs as Windows sees them: GUI or console, icon, manifest, version resource
#     (packaging/windows/ProgramsTest.sh);
#   - the installer and the portable archive (scripts/package-windows.sh): unsigned, installed
#     silently into a fresh Wine prefix, run and uninstalled (packaging/windows/InstallerTest.sh);
#   - signing with a throwaway certificate (packaging/windows/SigningTest.sh).
# Ends with the line "Wine: N passed, N failed". Needs the packages of
# scripts/install-deps.sh --windows. Builds in build/windows/release/, the tree that
# scripts/build-windows.sh packages.
set -euo pipefail
source "$(dirname "$0")/windows-env.sh"
app="$release"

cmake_windows "$app" "${release_options[@]}" -DRAVUVE_BUILD_TESTS=ON -DRAVUVE_BUILD_E2E=OFF
cmake --build "$app"

# Wine hands no QT_* variable to a Windows program (a Linux desktop's would not fit it); the
# WINEQT_* ones reach it as QT_*. Qt's offscreen platform on Windows takes its fonts from one
# folder: the sans-serif and monospaced fonts the Linux tests see. Without a serif font there,
# a family it does not have falls back to a sans-serif one, as on Windows.
fonts="$out/fonts"
rm -rf "$fonts"
mkdir -p "$fonts"
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf /usr/share/fonts/truetype/liberation/LiberationSans*.ttf \
            /usr/share/fonts/truetype/liberation/LiberationMono*.ttf; do
  [ -e "$font" ] && ln -sfn "$font" "$fonts/$(basename "$font")"
done
export WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR="$(wine_path "$fonts")"

passed=0
failed=0
verdict() {
  if [ "$1" = passed ]; then
    passed=$((passed + 1))
  else
    echo "== $2 did not pass"
    failed=$((failed + 1))
  fi
}

# The test programs run side by side, one per processor; their output comes in their order.
# A program that Wine stops (an unimplemented function, an unhandled exception) may still exit
# with 0, so a run counts as passed only when GoogleTest reached its closing verdict.
run_test() {
  local log="${1%.exe}.log"
  local status=0
  "$wine" "$1" > "$log" 2>&1 || status=$?
  echo "$status" > "$log.status"
}
for test in "$app"/tests/*_tests.exe; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do
    wait -n || true
  done
  run_test "$test" &
done
wait || true
for test in "$app"/tests/*_tests.exe; do
  name="$(basename "$test")"
  echo "== $name (Wine)"
  log="${test%.exe}.log"
  cat "$log"
  if [ "$(cat "$log.status")" -eq 0 ] && grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
    verdict passed "$name"
  else
    verdict failed "$name"
  fi
done

echo "== ravuve-bench.exe --screenshots (Wine)"
screenshots="$out/screenshots"
rm -rf "$screenshots"
status=0
"$wine" "$app/tools/bench/ravuve-bench.exe" --screenshots "$(wine_path "$screenshots")" 2>&1 || status=$?
shots=0
for shot in readers-tab k17-tab bench-devices bench-osdp-bus bench-firmware bench-faults; do
  [ -s "$screenshots/$shot.png" ] && shots=$((shots + 1))
done
echo "$shots pictures in $screenshots"
if [ "$status" -eq 0 ] && [ "$shots" -eq 6 ]; then verdict passed screenshots; else verdict failed screenshots; fi
"$wineserver" --wait

echo "== the programs' resources and subsystems"
version="$(awk -F '\t' '$1 == "version" { print $2 }' "$app/packaging/windows/ravuve-windows-package.txt")"
if bash "$root/packaging/windows/ProgramsTest.sh" "$app" "$version"; then
  verdict passed programs
else
  verdict failed programs
fi

# The installer as shipped: unsigned, as no certificate is given here.
echo "== the installer (Wine)"
package="$app/packaging/windows"
status=0
env -u RAVUVE_SIGN_PKCS12 bash "$root/scripts/package-windows.sh" "$app" "$package" || status=$?
if [ "$status" -eq 0 ] && bash "$root/packaging/windows/InstallerTest.sh" \
     "$package/ravuve-config-1.1-setup.exe" "$package/ravuve-config-1.1-windows-x64.zip" "$out/installer-test"; then
  verdict passed installer
else
  verdict failed installer
fi

echo "== signing"
if bash "$root/packaging/windows/SigningTest.sh" "$app" "$package" "$out/signing-test"; then
  verdict passed signing
else
  verdict failed signing
fi

echo "Wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
