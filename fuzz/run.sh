#!/usr/bin/env bash
# Runs the fuzz targets of the fuzz preset's build, side by side, one worker each, on a
# scratch copy of their committed seed corpus (the corpus in the source tree is only read), and
# prints one line per target: runs, executions per second, coverage (edges and features) and
# whether it found anything. The first finding stops the target, with the reproducer in the
# scratch directory; the script then exits 1.
#   bash fuzz/run.sh [--seconds N | --runs N] [--keep DIR] [target...]
#     --seconds N  each target for N seconds (default 20: the smoke CI runs)
#     --runs N     each target for N executions instead
#     --keep DIR   the scratch corpora and logs in DIR (default: a temporary directory, removed)
#     target       link_reply hid_reply reader_records link_device firmware trace_replay window_poll (default: all)
# Build first: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: $0 [--seconds N | --runs N] [--keep DIR] [target...]"

# Target, its folder under fuzz/, and its own libFuzzer options. The manager link's inputs are
# kept to 1 KiB: that holds its 16 commands with their replies, and a longer input only costs
# time. The window target checks for
# leaks when the process ends (and in the soak benchmark), not after each input: Qt's caches
# make every input look like one that may leak, and a leak check per input costs more than the
# input. It runs a few dozen inputs a second, too few for libFuzzer to grow their length
# step by step: it takes scripts of any length from the start.
targets=(
  "link_reply link -max_len=1024"
  "hid_reply hid"
  "reader_records records"
  "link_device device"
  "firmware firmware"
  "trace_replay replay"
  "window_poll app -detect_leaks=0 -len_control=0 -max_len=2048"
)

limit=(-max_total_time=20)
keep=""
chosen=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) chosen+=("$1"); shift ;;
  esac
done

work="${keep:-$(mktemp -d)}"
mkdir -p "$work"
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT
# A hang is a finding; so is memory past what the window target needs.
common=(-timeout=25 -rss_limit_mb=3072 -print_final_stats=1)
# The leak check at the process end passes over what libraries keep to their end (fuzz/support/lsan.supp).
export LSAN_OPTIONS="suppressions=$PWD/fuzz/support/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The targets run side by side, one per processor; their lines come in the list's order.
jobs=$(nproc)
run_target() {
  local name=$1 folder=$2 options=$3 binary=$4
  local corpus="$work/$name"
  mkdir -p "$corpus"
  local dict=()
  [ -f "fuzz/${folder}/${name}.dict" ] && dict=(-dict="fuzz/${folder}/${name}.dict")
  local log="$work/$name.log"
  local started code
  started=$(date +%s)
  # Reproducers go next to the scratch corpus.
  set +e
  # shellcheck disable=SC2086
  "$binary" "${limit[@]}" "${common[@]}" "${dict[@]}" $options -artifact_prefix="$work/$name-" \
    "$corpus" "fuzz/${folder}/corpus" >"$log" 2>&1
  code=$?
  set -e
  local seconds=$(( $(date +%s) - started ))
  local runs rate coverage finding
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  # A target stopped while it read its seeds has no status line yet: its coverage is unknown.
  coverage=$( (grep -a -E '^#[0-9]+' "$log" || true) | tail -1 | sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1, ft \2/p')
  if [ "$code" -eq 0 ]; then
    finding="no finding"
  else
    finding="FINDING (exit $code): $(grep -a -m1 -E 'ERROR|SUMMARY|contract broken|Test unit written' "$log" || true)"
  fi
  echo "$name: ${runs:-?} runs in ${seconds} s, ${rate:-?} exec/s, ${coverage:-coverage ?}; $finding" >"$work/$name.result"
  [ "$code" -eq 0 ]
}

names=()
for entry in "${targets[@]}"; do
  read -r name folder options <<<"$entry"
  if [ ${#chosen[@]} -gt 0 ] && [[ ! " ${chosen[*]} " =~ " ${name} " ]]; then
    continue
  fi
  binary="build/fuzz/fuzz/${folder}/${name}_fuzz"
  if [ ! -x "$binary" ]; then
    echo "$name: $binary is not built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
    exit 2
  fi
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_target "$name" "$folder" "$options" "$binary" &
done
wait || true

status=0
for name in "${names[@]}"; do
  cat "$work/$name.result"
  grep -q '; no finding$' "$work/$name.result" || status=1
done
exit $status
