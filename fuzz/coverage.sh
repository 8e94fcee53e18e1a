#!/usr/bin/env bash
# Line coverage of the code each fuzz target is there for, reached by a corpus: builds the
# targets with clang's source coverage in build/fuzz-coverage (no sanitizers), runs each once
# over the corpus and prints llvm-cov's report for the target's files.
#   bash fuzz/coverage.sh [--corpus-root DIR] [target...]
#     --corpus-root DIR  the corpus of target T is DIR/T (as fuzz/run.sh --keep DIR leaves it,
#                        the seed corpus merged in); default: the committed seed corpora
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: $0 [--corpus-root DIR] [target...]"

# Target, its folder under fuzz/, and the files it is there for.
targets=(
  "link_reply link src/link/OsdpManager.cpp src/link/VeWUsbBulkD.cpp src/frame/FrameAssembler.cpp src/frame/CommandFrame.cpp src/readers/ReaderEntry.cpp"
  "hid_reply hid src/hid/VeHID.cpp src/hid/VeK17.cpp src/hid/HidNodeChoice.cpp"
  "reader_records records src/readers/ReaderEntry.cpp src/readers/ReaderEvent.cpp src/readers/ReaderSettings.cpp src/frame/FrameAssembler.cpp src/device/DevIdent.cpp src/device/Cp1250.cpp"
  "link_device device src/link/WUsbBulkD.cpp"
  "firmware firmware src/upgrade/FirmwareCatalogue.cpp src/upgrade/FirmwareUpgrader.cpp"
  "trace_replay replay src/replay/TraceParser.cpp src/replay/ReplayScript.cpp src/replay/ReplayBulkPlatform.cpp src/replay/ReplayHidPlatform.cpp src/replay/ui/OperatorActionPlayer.cpp"
  "window_poll app src/app/PollCycle.cpp src/readers/ui/ReadersTab.cpp src/readers/ui/ReaderRow.cpp src/readers/ui/SelectedReaderPanel.cpp src/hid/ui/K17Tab.cpp"
)

root=""
chosen=()
while [ $# -gt 0 ]; do
  case "$1" in
    --corpus-root) root="$2"; shift 2 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) chosen+=("$1"); shift ;;
  esac
done

build=build/fuzz-coverage
cmake --preset fuzz -B "$build" -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" --target ravuve_fuzzers

profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
for entry in "${targets[@]}"; do
  read -r name folder files <<<"$entry"
  if [ ${#chosen[@]} -gt 0 ] && [[ ! " ${chosen[*]} " =~ " ${name} " ]]; then
    continue
  fi
  corpus="fuzz/${folder}/corpus"
  [ -n "$root" ] && corpus="$root/$name"
  binary="$build/fuzz/${folder}/${name}_fuzz"
  LLVM_PROFILE_FILE="$profiles/$name.profraw" "$binary" -runs=0 -detect_leaks=0 "$corpus" >/dev/null 2>&1
  llvm-profdata merge -o "$profiles/$name.profdata" "$profiles/$name.profraw"
  echo "== $name ($(ls "$corpus" | wc -l) inputs)"
  # shellcheck disable=SC2086
  llvm-cov report "$binary" -instr-profile="$profiles/$name.profdata" $files | sed "s|$PWD/||"
done
