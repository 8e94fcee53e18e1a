#!/usr/bin/env bash
# Makes the installer ravuve-config-<version>-setup.exe and the portable archive
# ravuve-config-<version>-windows-x64.zip from a Windows build (its packaging/windows/ lists
# what they hold), in OUTPUT (default: the build's packaging/windows/). The programs and the
# installer, with its uninstaller, are signed when RAVUVE_SIGN_PKCS12 names a certificate (see
# scripts/sign-windows.sh); otherwise nothing is signed.
#   usage: package-windows.sh BUILD [OUTPUT]
# Needs makensis (Debian: nsis), and osslsigncode to sign.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "usage: $0 BUILD [OUTPUT]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
lists="$build/packaging/windows"
output="${2:-$lists}"
if [ ! -f "$lists/ravuve-windows-files.txt" ]; then
  echo "package-windows: $build is not a Windows build of the window (no $lists/ravuve-windows-files.txt)" >&2
  exit 1
fi
# Qt's DLLs are given only with its licence texts.
if ! grep -q '^licenses/qt/' "$lists/ravuve-windows-files.txt"; then
  echo "package-windows: the build names no licence texts of Qt (RAVUVE_WINDOWS_QT_LICENSES)" >&2
  exit 1
fi
setting() { awk -F '\t' -v key="$1" '$1 == key { print $2 }' "$lists/ravuve-windows-package.txt"; }
version="$(setting version)"
name="ravuve-config-$version"
mkdir -p "$output"
output="$(cd "$output" && pwd)"
stage="$output/$name"

rm -rf "$stage"
while IFS=$'\t' read -r destination source; do
  mkdir -p "$(dirname "$stage/$destination")"
  cp "$source" "$stage/$destination"
done < "$lists/ravuve-windows-files.txt"
# The programs go without their debugging information, which a Debug or RelWithDebInfo build
# carries; mingw-w64's strip on Linux, the toolchain's own in MSYS2.
strip="$(command -v x86_64-w64-mingw32-strip || command -v strip)"
"$strip" --strip-debug "$stage"/*.exe
sign=()
if [ -n "${RAVUVE_SIGN_PKCS12:-}" ]; then
  sign=(bash "$root/scripts/sign-windows.sh")
  "${sign[@]}" "$stage"/*.exe
fi

# The installer's lists: each file into its folder; on uninstalling, each file, then the
# folders from the deepest up.
files="$output/$name-files.nsh"
unfiles="$output/$name-unfiles.nsh"
(
  cd "$stage"
  find . -type f | sed 's|^\./||' | LC_ALL=C sort | while read -r file; do
    folder="$(dirname "$file")"
    target='$INSTDIR'
    [ "$folder" = . ] || target="\$INSTDIR\\${folder//\//\\}"
    echo "SetOutPath \"$target\""
    echo "File \"$stage/$file\""
  done > "$files"
  {
    find . -type f | sed 's|^\./||' | LC_ALL=C sort | while read -r file; do
      echo "Delete \"\$INSTDIR\\${file//\//\\}\""
    done
    find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort -r | while read -r folder; do
      echo "RMDir \"\$INSTDIR\\${folder//\//\\}\""
    done
  } > "$unfiles"
)

zip="$output/$name-windows-x64.zip"
rm -f "$zip"
(cd "$output" && cmake -E tar cf "$zip" --format=zip "$name")

installer="$output/$name-setup.exe"
rm -f "$installer"
nsis=(makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files"
      -DUNFILES="$unfiles" -DICON="$(setting icon)" -DOUTFILE="$installer")
if [ "${#sign[@]}" -gt 0 ]; then
  nsis+=(-DSIGN="bash \"$root/scripts/sign-windows.sh\"")
fi
"${nsis[@]}" "$(setting script)"
echo "package-windows: $installer"
echo "package-windows: $zip"
