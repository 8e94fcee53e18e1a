#!/usr/bin/env bash
# The installer as a site's IT would run it, under Wine in a fresh prefix: a silent install
# (/S) under Program Files with its Start-menu entry and its entry among the installed apps;
# the installed programs run from there (finding their DLLs beside them, nothing from the
# build); a silent uninstall removes the files, the shortcut and the entry. The portable
# archive holds the same programs.
#   usage: InstallerTest.sh SETUP.exe ARCHIVE.zip WORK
set -euo pipefail
if [ "$#" -ne 3 ]; then
  echo "usage: $0 SETUP.exe ARCHIVE.zip WORK" >&2
  exit 2
fi
setup="$(realpath "$1")" archive="$(realpath "$2")" work="$3"
wine="$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
# Nothing of the build may help the installed programs.
unset WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR
"$wine" wineboot --init > /dev/null 2>&1
"$wineserver" --wait

problems=0
fail() {
  echo "InstallerTest: $*" >&2
  problems=$((problems + 1))
}
folder="$WINEPREFIX/drive_c/Program Files/RaVUVE Config"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/RaVUVE Config.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\RaVUVE Config'
installed='C:\Program Files\RaVUVE Config'

"$wine" "$setup" /S
"$wineserver" --wait
for file in ravuve-config.exe ravuve-cli.exe ravuve-bench.exe uninstall.exe Qt6Core.dll Qt6Gui.dll \
            Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll libstdc++-6.dll \
            licenses/THIRD-PARTY.txt licenses/qt/LGPL-3.0-only.txt; do
  [ -f "$folder/$file" ] || fail "the install has no $file"
done
[ -f "$shortcut" ] || fail "the install made no Start-menu entry"
entry="$("$wine" reg query "$key" 2>/dev/null | tr -d '\r')" || true
grep -q 'DisplayVersion.*1\.1' <<< "$entry" || fail "no entry among the installed apps: $entry"
grep -q 'QuietUninstallString.*uninstall\.exe" /S' <<< "$entry" || fail "the entry has no silent uninstall"

version="$("$wine" "$installed\\ravuve-config.exe" --version 2>&1 | tr -d '\r')" || true
grep -qx 'ravuve-config 1\.1' <<< "$version" || fail "ravuve-config.exe --version said: $version"
version="$("$wine" "$installed\\ravuve-bench.exe" --version 2>&1 | tr -d '\r')" || true
grep -qx 'ravuve-bench 1\.1' <<< "$version" || fail "ravuve-bench.exe --version said: $version"
version="$("$wine" "$installed\\ravuve-cli.exe" --version 2>&1 | tr -d '\r')" || true
grep -q '1\.1' <<< "$version" || fail "ravuve-cli.exe --version said: $version"
status=0
readers="$("$wine" "$installed\\ravuve-cli.exe" --simulated readers --json 2> "$work/readers.err" | tr -d '\r')" || status=$?
if [ "$status" -ne 0 ] || ! grep -Eq '"command": *"readers"' <<< "$readers"; then
  fail "ravuve-cli.exe --simulated readers --json (exit $status) said: $readers $(cat "$work/readers.err")"
fi
"$wineserver" --wait

"$wine" "$folder/uninstall.exe" /S
# The uninstaller runs on from a copy in the temporary folder: wait for it.
"$wineserver" --wait
[ ! -e "$folder" ] || fail "the uninstall left $(cd "$folder" && find . | head -5 | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the uninstall left the Start-menu entry"
if "$wine" reg query "$key" > /dev/null 2>&1; then
  fail "the uninstall left the entry among the installed apps"
fi
"$wineserver" --wait

# The portable archive: one folder with the same programs and DLLs.
listing="$(cd "$work" && cmake -E tar tf "$archive")"
for file in ravuve-config.exe ravuve-cli.exe Qt6Core.dll platforms/qwindows.dll libwinpthread-1.dll \
            licenses/THIRD-PARTY.txt; do
  grep -q "^ravuve-config-1\.1/$file\$" <<< "$listing" || fail "the archive has no $file"
done

if [ "$problems" -ne 0 ]; then
  exit 1
fi
echo "InstallerTest: installed, ran and uninstalled silently"
