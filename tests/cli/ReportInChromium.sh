#!/usr/bin/env bash
# The commissioning report in a real browser: headless Chromium renders ravuve-cli's report of
# the simulated installation, in Polish and in English, to PDF (A4) and to PNG, and the page
# writes nothing on the browser's console (no script error, nothing the page's policy had to
# refuse). A page with an error planted shows that a console message is seen. Exits 77 (skipped)
# where Chromium is not installed.
#   bash tests/cli/ReportInChromium.sh path/to/ravuve-cli [--picture OUT.png]
set -euo pipefail
cli=${1:?usage: $0 path/to/ravuve-cli [--picture OUT.png]}
picture=
if [ "${2:-}" = --picture ]; then picture=${3:?--picture needs a file}; fi
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "SKIP: no chromium" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

options=(--headless --disable-gpu --no-first-run --user-data-dir="$work/profile" --enable-logging=stderr --v=0
         --no-pdf-header-footer --hide-scrollbars)
# Chromium's sandbox does not run as root (a CI container).
if [ "$(id -u)" -eq 0 ]; then options+=(--no-sandbox); fi

# Renders $1 with the further options; the console's messages are in $2.
render() {
  local page=$1 log=$2; shift 2
  HOME="$work" timeout 120 "$browser" "${options[@]}" "$@" "file://$page" >"$log" 2>&1 ||
    { cat "$log" >&2; fail "chromium could not render $page"; }
}
console() { grep -E ':(INFO|WARNING|ERROR):CONSOLE' "$1" || true; }

printf '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>console.error("planted")</script></body></html>' \
  >"$work/planted.html"
render "$work/planted.html" "$work/planted.log" --print-to-pdf="$work/planted.pdf"
console "$work/planted.log" | grep -q planted || fail "a console error planted is not seen; the check would see none"

for lang in pl en; do
  page="$work/report-$lang.html"
  "$cli" --simulated report --html "$page" --lang "$lang" --site "Biuro <główne>" --technician "Jan Nowak" --k17 \
    >/dev/null
  render "$page" "$work/pdf-$lang.log" --print-to-pdf="$work/report-$lang.pdf"
  [ -z "$(console "$work/pdf-$lang.log")" ] || fail "the $lang report writes on the console: $(console "$work/pdf-$lang.log")"
  head -c 5 "$work/report-$lang.pdf" | grep -q '%PDF-' || fail "no PDF of the $lang report"
  # A4: 595 by 842 points.
  grep -aqE '/MediaBox \[0 0 59[45]\.[0-9]+ 84[12]\.[0-9]+\]' "$work/report-$lang.pdf" ||
    fail "the $lang report's pages are not A4"
  render "$page" "$work/png-$lang.log" --screenshot="$work/report-$lang.png" --window-size=820,2300
  [ -z "$(console "$work/png-$lang.log")" ] || fail "the $lang report writes on the console: $(console "$work/png-$lang.log")"
  head -c 8 "$work/report-$lang.png" | od -An -tx1 | grep -q '89 50 4e 47' || fail "no PNG of the $lang report"
done
if [ -n "$picture" ]; then cp "$work/report-pl.png" "$picture"; fi
echo "the report renders in Chromium without console messages"
