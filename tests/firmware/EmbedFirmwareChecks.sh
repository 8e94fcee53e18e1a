#!/usr/bin/env bash
# The build's check of firmware image files: a well-formed image embeds, every malformed one
# stops the embedding with a message naming the file and the fault.
# Usage: EmbedFirmwareChecks.sh <cmake> <EmbedFirmware.cmake>
set -u
cmake_bin=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

# image FILE TYPE_HI TYPE_LO VERSION BLOCKS RESERVED_LO EXTRA_BYTES
image() {
  local file=$1 hi=$2 lo=$3 version=$4 blocks=$5 reserved=$6 extra=$7
  printf "\\x$hi\\x$lo\\x$version\\x00\\x$(printf %02x "$blocks")\\x00\\x$reserved\\x00" > "$file"
  head -c $((8 + 520 * (blocks + 4) + extra)) /dev/zero >> "$file"
}

# expect NAME WANTED_MESSAGE(empty: must succeed) FILES...
expect() {
  local name=$1 wanted=$2
  shift 2
  local list
  list=$(IFS='|'; echo "$*")
  local output status
  output=$("$cmake_bin" -DOUTPUT="$work/out.cpp" -DIMAGES="$list" -P "$script" 2>&1)
  status=$?
  if [ -z "$wanted" ]; then
    if [ $status -eq 0 ] && [ -s "$work/out.cpp" ]; then passes=$((passes + 1)); return; fi
  elif [ $status -ne 0 ] && grep -qF -- "$wanted" <<< "$output" && grep -qF -- "$1" <<< "$output"; then
    passes=$((passes + 1)); return
  fi
  failures=$((failures + 1))
  echo "FAILED: $name (exit $status)"; echo "$output" | sed 's/^/    /'
}

image "$work/good63.bin" 00 3f 02 1 00 0
image "$work/good66.bin" 00 42 02 2 00 0
image "$work/long.bin" 00 3f 02 1 00 1
image "$work/noslot.bin" 00 40 02 1 00 0
image "$work/version0.bin" 00 3f 00 1 00 0
image "$work/reserved.bin" 00 3f 02 1 01 0
image "$work/zeroblocks.bin" 00 3f 02 0 00 0
cp "$work/good63.bin" "$work/again63.bin"
head -c 10 /dev/zero > "$work/short.bin"

expect "two good images embed" "" "$work/good63.bin" "$work/good66.bin"
expect "no image at all embeds" ""
expect "one byte too long" "must be" "$work/long.bin"
expect "a type without a slot" "has no slot" "$work/noslot.bin"
expect "version 0" "version 0" "$work/version0.bin"
expect "reserved word set" "reserved word" "$work/reserved.bin"
expect "no blocks" "block count 0" "$work/zeroblocks.bin"
expect "shorter than the header" "shorter than" "$work/short.bin"
expect "a missing file" "no such file" "$work/missing.bin"
expect "two images for one type" "a second image" "$work/good63.bin" "$work/again63.bin"

echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
