#!/usr/bin/env bash
# The three programs of a Windows build as Windows sees them before running them: the window and
# the bench are GUI programs (no console window of their own), ravuve-cli a console program; each
# carries the project's icon, its application manifest (Windows 10 and 11, per-monitor DPI
# awareness, the user's rights) and a version resource with the project's version.
#   usage: ProgramsTest.sh BUILD VERSION
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: $0 BUILD VERSION" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1" version="$2"
problems=0
fail() {
  echo "ProgramsTest: $*" >&2
  problems=$((problems + 1))
}

# The icon's images as the .ico holds them, each of which the program's icon resource carries
# byte for byte (an icon resource is the .ico's images without its directory).
icon_images_in() {
  python3 - "$root/packaging/windows/ravuve-config.ico" "$1" <<'PY'
import struct, sys
ico = open(sys.argv[1], 'rb').read()
exe = open(sys.argv[2], 'rb').read()
count = struct.unpack_from('<HHH', ico, 0)[2]
for entry in range(count):
    size, offset = struct.unpack_from('<II', ico, 6 + 16 * entry + 8)
    if ico[offset:offset + size] not in exe:
        sys.exit(1)
PY
}

for entry in "src/app/ravuve-config.exe:Windows GUI" "tools/bench/ravuve-bench.exe:Windows GUI" \
             "tools/cli/ravuve-cli.exe:Windows CUI"; do
  program="$build/${entry%%:*}" subsystem="${entry#*:}"
  name="$(basename "$program")"
  if [ ! -f "$program" ]; then
    fail "$name is not built"
    continue
  fi
  headers="$(x86_64-w64-mingw32-objdump -p "$program")"
  grep -Eq "^Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+\($subsystem\)" <<< "$headers" ||
    fail "$name is not a $subsystem program"
  for manifest in 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' '>PerMonitorV2<' 'level="asInvoker"'; do
    grep -aqF "$manifest" "$program" || fail "$name's manifest lacks $manifest"
  done
  resource="$(strings -el -n 3 "$program")"
  for field in FileVersion ProductVersion; do
    grep -A1 -x "$field" <<< "$resource" | tail -n 1 | grep -qx "${version//./\\.}" ||
      fail "$name's version resource gives no $field $version"
  done
  grep -A1 -x OriginalFilename <<< "$resource" | tail -n 1 | grep -qxF "$name" ||
    fail "$name's version resource names another file"
  icon_images_in "$program" || fail "$name does not carry the project's icon"
done
[ "$problems" -eq 0 ] && echo "programs: all checks pass"
exit "$problems"
