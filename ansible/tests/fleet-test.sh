#!/usr/bin/env bash
# The playbooks against a fleet of local sites, each ravuve-cli --simulated with a scene of its
# own: one right, one with an offline reader, one with two readers at one address, one with a
# reader's firmware out of date. The fleet summary names exactly the failures planted; the
# firmware upgrade changes only the out-of-date site, and a second run changes nothing; an
# upgrade that fails stops the run before the next site. Installing without a package skips
# every site.
#   bash ansible/tests/fleet-test.sh path/to/ravuve-cli
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
playbooks=$(dirname "$here")
cli=$(realpath "${1:?usage: $0 path/to/ravuve-cli}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ANSIBLE_CONFIG="$playbooks/ansible.cfg" ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0
export ANSIBLE_LOCAL_TEMP="$work/tmp" ANSIBLE_REMOTE_TEMP="$work/tmp" ANSIBLE_HOME="$work/ansible-home"

fail() { echo "FAIL: $*" >&2; exit 1; }

# An inventory of local sites: NAME=SCENE pairs, each site with a copy of its scene that the
# simulated devices keep their changes in.
inventory() {
  local file=$1; shift
  {
    echo "sites:"
    echo "  vars:"
    echo "    ansible_connection: local"
    echo "    ansible_python_interpreter: $(command -v python3)"
    echo "    ravuve_cli: $cli"
    echo "  hosts:"
    for pair in "$@"; do
      local name=${pair%%=*} scene=${pair#*=}
      mkdir -p "$work/scenes"
      cp "$here/scenes/$scene.json" "$work/scenes/$name.json"
      echo "    $name:"
      echo "      ravuve_cli_args: [--simulated, --scene, $work/scenes/$name.json, --keep-scene]"
      echo "      ravuve_site_dir: $work/sites/$name"
      echo "      ravuve_site_name: Obiekt $name"
    done
  } >"$file"
}

# ansible-playbook with its output kept; the recap's changed= of every host in $recap.
play() {
  local log=$1; shift
  if ! (cd "$playbooks" && ansible-playbook "$@") >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
}
changed_of() { sed -n "s/^$2 *: .*changed=\([0-9]*\).*/\1/p" "$1"; }

inventory "$work/fleet.yml" site-right=right site-offline=offline site-duplicate=duplicate site-firmware=firmware
fleet="$work/fleet"

# Installing with no package on the control node: every site skipped, nothing changed.
play "$work/install.log" -i "$work/fleet.yml" install.yml -e "ravuve_deb=$work/none.deb" ||
  fail "install.yml without a package"
for site in site-right site-offline site-duplicate site-firmware; do
  [ "$(changed_of "$work/install.log" "$site")" = 0 ] || fail "install.yml changed $site without a package"
done
grep -q "No package at $work/none.deb" "$work/install.log" || fail "install.yml did not say why it skipped"

# The checks and reports of every site, and the summary.
play "$work/commission.log" -i "$work/fleet.yml" commission.yml -e "ravuve_fleet_dir=$fleet" ||
  fail "commission.yml"
for site in site-right site-offline site-duplicate site-firmware; do
  for document in check.json report.json report.html; do
    [ -s "$fleet/$site/$document" ] || fail "no $document fetched from $site"
  done
  grep -q '<svg ' "$fleet/$site/report.html" || fail "the report of $site has no chart"
done
[ -s "$fleet/summary.html" ] || fail "no summary.html"
python3 - "$fleet/summary.csv" <<'PYTHON' || fail "the summary does not name exactly the failures planted"
import csv, sys
planted = {
    "site-right": ("pass", set()),
    "site-offline": ("fail", {"reader-online VE-N61 310"}),
    "site-duplicate": ("fail", {"address-unique VE-H63 1001", "address-unique VE-H66 1002"}),
    "site-firmware": ("fail", {"reader-firmware VE-H63 1001"}),
}
rows = {row["host"]: row for row in csv.DictReader(open(sys.argv[1], newline=""))}
ok = set(rows) == set(planted)
for host, (result, failures) in planted.items():
    row = rows.get(host)
    named = set(filter(None, row["failed_checks"].split("; "))) if row else None
    if row is None or row["result"] != result or named != failures or int(row["failed"]) != len(failures):
        print(f"{host}: expected {result} {sorted(failures)}, summary says {row}", file=sys.stderr)
        ok = False
firmware = rows["site-firmware"]["reader_firmware"]
if "VE-H63 1001 v1 (v2 carried)" not in firmware or rows["site-right"]["manager_firmware"] != "v2":
    print(f"firmware versions: {firmware!r}, {rows['site-right']['manager_firmware']!r}", file=sys.stderr)
    ok = False
sys.exit(0 if ok else 1)
PYTHON

# The firmware upgrade: only the out-of-date site changes; a second run changes nothing.
play "$work/upgrade.log" -i "$work/fleet.yml" upgrade-firmware.yml || fail "upgrade-firmware.yml"
for site in site-right site-offline site-duplicate; do
  [ "$(changed_of "$work/upgrade.log" "$site")" = 0 ] || fail "the upgrade changed $site"
done
[ "$(changed_of "$work/upgrade.log" site-firmware)" -gt 0 ] || fail "the upgrade did not change site-firmware"
play "$work/upgrade-again.log" -i "$work/fleet.yml" upgrade-firmware.yml || fail "upgrade-firmware.yml again"
for site in site-right site-offline site-duplicate site-firmware; do
  [ "$(changed_of "$work/upgrade-again.log" "$site")" = 0 ] || fail "the second upgrade run changed $site"
done
play "$work/commission-again.log" -i "$work/fleet.yml" commission.yml -e "ravuve_fleet_dir=$fleet" ||
  fail "commission.yml after the upgrade"
grep -q '^"site-firmware","Obiekt site-firmware","pass",0,' "$fleet/summary.csv" ||
  fail "site-firmware does not pass after its upgrade: $(grep site-firmware "$fleet/summary.csv")"

# An upgrade that fails (an out-of-date reader offline) stops the run: the next site is not touched.
inventory "$work/stop.yml" site-a-refused=upgrade-refused site-b-later=firmware
if play "$work/stop.log" -i "$work/stop.yml" upgrade-firmware.yml 2>/dev/null; then
  fail "upgrade-firmware.yml went through a refused upgrade"
fi
grep -q '"soft": 1' "$work/scenes/site-b-later.json" || fail "the site after the failure was upgraded"
grep -q 'site-b-later' "$work/stop.log" && fail "the run went on to the site after the failure"
echo "fleet test passed"
