#!/usr/bin/env bash
# The install stays below its prefix and DESTDIR: staged into a directory of its own, every file
# lands there, and the files a desktop needs are among them.
# Usage: StagedInstall.sh CMAKE BUILD_DIR [cli]: with cli, ravuve-cli and its page are among them.
set -euo pipefail
cmake=$1
build=$2
with_cli=${3:-}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/ravuve-config

DESTDIR="$stage/root" "$cmake" --install "$build" --prefix "$prefix" >"$stage/log"

outside=$(find "$stage/root" -mindepth 1 \( -type f -o -type l \) -not -path "$stage/root$prefix/*")
if [ -n "$outside" ]; then
  echo "FAIL: installed outside the prefix $prefix:"; echo "$outside"; exit 1
fi
missing=0
for file in bin/ravuve-config lib/udev/rules.d/70-ravuve-config.rules share/applications/ravuve-config.desktop \
            share/icons/hicolor/scalable/apps/ravuve-config.svg share/icons/hicolor/48x48/apps/ravuve-config.png \
            share/metainfo/pl.ravuve.RaVUVEConfig.metainfo.xml share/man/man1/ravuve-config.1.gz \
            ${with_cli:+bin/ravuve-cli share/man/man1/ravuve-cli.1.gz}; do
  if [ ! -f "$stage/root$prefix/$file" ]; then
    echo "FAIL: $prefix/$file not installed"; missing=1
  fi
done
rules="$stage/root$prefix/lib/udev/rules.d/70-ravuve-config.rules"
# The rules give the devices to the user at the seat and to the group plugdev, never to anyone
# else: every mode they set is 0660, and set with the group.
if [ -f "$rules" ]; then
  rule_lines=$(grep -v '^#' "$rules")
  if [ "$(grep -c 'TAG+="uaccess"' <<<"$rule_lines")" -ne 2 ]; then
    echo "FAIL: the udev rules do not tag both devices uaccess"; missing=1
  fi
  modes=$(grep 'MODE=' <<<"$rule_lines")
  if [ "$(grep -c . <<<"$modes")" -ne 2 ] || grep -qv 'GROUP="plugdev", MODE="0660"$' <<<"$modes"; then
    echo "FAIL: the udev rules set a mode other than 0660 for the group plugdev:"; echo "$modes"; missing=1
  fi
fi
[ "$missing" -eq 0 ] && echo "staged install: all files below $prefix"
exit "$missing"
