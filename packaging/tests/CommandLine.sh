#!/usr/bin/env bash
# ravuve-config's command line answers before any window exists: --version and --help print to
# standard output and exit 0 without a display; anything else prints the usage on standard
# error and exits 2; a trace file that cannot be written exits 1, and so does a start without a
# display. Usage: CommandLine.sh PROGRAM VERSION
set -uo pipefail
program=$1
version=$2
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the program without any display; checks the exit code and what each stream holds.
# expect ARGUMENTS CODE STDOUT-PATTERN STDERR-PATTERN (an empty pattern: the stream stays empty);
# ARGUMENTS are parted by blanks.
expect() {
  local arguments=$1 code=$2 out_pattern=$3 err_pattern=$4
  # shellcheck disable=SC2086 # the arguments are meant to be split
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" $arguments >"$work/out" 2>"$work/err"
  local actual=$?
  local fault=""
  [ "$actual" -eq "$code" ] || fault+=" exit code $actual, expected $code;"
  for stream in out err; do
    local pattern
    if [ "$stream" = out ]; then pattern=$out_pattern; else pattern=$err_pattern; fi
    if [ -z "$pattern" ]; then
      [ ! -s "$work/$stream" ] || fault+=" std$stream not empty;"
    elif ! grep -Eq -- "$pattern" "$work/$stream"; then
      fault+=" std$stream does not match /$pattern/;"
    fi
  done
  if [ -n "$fault" ]; then
    echo "FAIL: ravuve-config $arguments:$fault"
    echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
    failures=$((failures + 1))
  fi
}

expect --version 0 "^ravuve-config ${version//./\\.}\$" ""
expect --help 0 "Usage: ravuve-config \[OPTIONS\]" ""
expect -h 0 "--version" ""
expect --no-such-option 2 "" "Usage: ravuve-config \[OPTIONS\]"
expect unexpected 2 "" "unexpected"
# The trace file is opened before any window: a missing name, or one that cannot be written,
# answers without a display.
expect --trace 2 "" "--trace"
expect "--trace $work/no-such-dir/fault.trace" 1 "" "cannot write the trace file"
expect "--trace-limit 0x10 --trace $work/fault.trace" 2 "" "--trace-limit: MB must be decimal digits"
# Without a display the window says so in one line and exits 1.
expect "" 1 "" "^ravuve-config: no display to open the window on \(.*DISPLAY not set\)$"

[ "$failures" -eq 0 ] && echo "command line: all cases pass"
exit "$failures"
