#!/usr/bin/env bash
# The playbooks against a fleet of local sites, each ravuve-cli --simulated with a scene of its
# own: one right, one with an offline reader, one with two readers at one address, one with a
# reader's firmware out of date. The fleet summary names exactly the failures planted; the
# firmware upgrade changes only the out-of-date sites, and a second run changes nothing; an
# upgrade that fails stops the run before the next site. Installing without a package skips
# every site. Commissioning twice changes nothing. Where no site can be checked, the summary is
# still written, with each site's reason, and the run fails.
#
# There is no Windows host here. A fifth site runs the playbooks' Windows tasks with
# ravuve-run-standin.py in place of ravuve-run.ps1 (the same contract), which tests the
# playbooks' side of a Windows site, not PowerShell; and two sites that Ansible takes for
# Windows (winrm; ssh with a PowerShell shell) at a closed port show that a Windows site is
# given only the tasks that ansible-core runs there.
#   bash ansible/tests/fleet-test.sh path/to/ravuve-cli
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
playbooks=$(dirname "$here")
cli=$(realpath "${1:?usage: $0 path/to/ravuve-cli}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ANSIBLE_CONFIG="$playbooks/ansible.cfg" ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0
export ANSIBLE_LOCAL_TEMP="$work/tmp" ANSIBLE_REMOTE_TEMP="$work/tmp" ANSIBLE_HOME="$work/ansible-home"
# The sites' home, where their reports go by default (~/ravuve-reports/<site>).
export HOME="$work/home"
mkdir -p "$HOME"
# Only ansible-core's own modules, whatever collections this machine has.
export ANSIBLE_COLLECTIONS_PATH="$work/collections" ANSIBLE_COLLECTIONS_SCAN_SYS_PATH=False

fail() { echo "FAIL: $*" >&2; exit 1; }

# An inventory of local sites: NAME=SCENE pairs, each site with a copy of its scene that the
# simulated devices keep their changes in. A site whose name ends in -windows-path runs the
# Windows tasks, with the stand-in.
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
      echo "      ravuve_site_name: Obiekt $name"
      if [[ $name == *-windows-path ]]; then
        echo "      ravuve_site_dir: $work/sites/$name"
        echo "      ravuve_site_windows: true"
        echo "      ravuve_windows_cli: $cli"
        echo "      ravuve_windows_script: $here/ravuve-run-standin.py"
      fi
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
# Every host of the recap in $1 has changed=0.
nothing_changed() {
  local hosts
  hosts=$(grep -c ' : ok=' "$1") || fail "no recap in $1"
  [ "$(grep -c ' : ok=.* changed=0 ' "$1")" = "$hosts" ] || { grep ' : ok=' "$1" >&2; return 1; }
}

sites=(site-right site-offline site-duplicate site-firmware site-windows-path)
inventory "$work/fleet.yml" site-right=right site-offline=offline site-duplicate=duplicate site-firmware=firmware \
  site-windows-path=firmware
fleet="$work/fleet"

# Installing with no package on the control node: every site skipped, nothing changed.
play "$work/install.log" -i "$work/fleet.yml" install.yml -e "ravuve_deb=$work/none.deb" ||
  fail "install.yml without a package"
nothing_changed "$work/install.log" || fail "install.yml changed a site without a package"
grep -q "No package at $work/none.deb" "$work/install.log" || fail "install.yml did not say why it skipped"
grep -q "The ansible.windows collection is not on the control node" "$work/install.log" ||
  fail "install.yml did not say why it skipped the Windows site"

# The checks and reports of every site, and the summary.
play "$work/commission.log" -i "$work/fleet.yml" commission.yml -e "ravuve_fleet_dir=$fleet" ||
  fail "commission.yml"
nothing_changed "$work/commission.log" || fail "commission.yml reported a change"
for site in "${sites[@]}"; do
  for document in check.json report.json report.html; do
    [ -s "$fleet/$site/$document" ] || fail "no $document fetched from $site"
  done
  grep -q '<svg ' "$fleet/$site/report.html" || fail "the report of $site has no chart"
done
cmp -s "$fleet/site-firmware/report.html" "$HOME/ravuve-reports/site-firmware/report.html" ||
  fail "the report page kept on the control node is not the one written on the site"
cmp -s "$fleet/site-windows-path/report.html" "$work/sites/site-windows-path/report.html" ||
  fail "the report page of the Windows tasks is not the one written on the site"
python3 "$here/summary-check.py" "$fleet" <<'PLANTED' || fail "the summary does not name exactly the failures planted"
{"site-right": {"result": "pass", "failed": [], "manager": "v2",
                "readers": ["VE-H63 1001 v2", "VE-H66 1002 v2", "QOR-H162 2040 v5"]},
 "site-offline": {"result": "fail", "failed": ["reader-online VE-N61 310"]},
 "site-duplicate": {"result": "fail", "failed": ["address-unique VE-H63 1001", "address-unique VE-H66 1002"]},
 "site-firmware": {"result": "fail", "failed": ["reader-firmware VE-H63 1001"],
                   "readers": ["VE-H63 1001 v1 (v2 carried)", "VE-H66 1002 v2"]},
 "site-windows-path": {"result": "fail", "failed": ["reader-firmware VE-H63 1001"],
                       "readers": ["VE-H63 1001 v1 (v2 carried)", "VE-H66 1002 v2"]}}
PLANTED

# Commissioning again changes nothing and gives the same summary.
cp "$fleet/summary.csv" "$work/summary-first.csv"
play "$work/commission-twice.log" -i "$work/fleet.yml" commission.yml -e "ravuve_fleet_dir=$fleet" ||
  fail "commission.yml a second time"
nothing_changed "$work/commission-twice.log" || fail "commission.yml a second time reported a change"
cmp -s "$fleet/summary.csv" "$work/summary-first.csv" || fail "the second commissioning run gave another summary"

# The firmware upgrade: only the out-of-date site changes; a second run changes nothing.
play "$work/upgrade.log" -i "$work/fleet.yml" upgrade-firmware.yml || fail "upgrade-firmware.yml"
for site in site-right site-offline site-duplicate; do
  [ "$(changed_of "$work/upgrade.log" "$site")" = 0 ] || fail "the upgrade changed $site"
done
for site in site-firmware site-windows-path; do
  [ "$(changed_of "$work/upgrade.log" "$site")" -gt 0 ] || fail "the upgrade did not change $site"
done
play "$work/upgrade-again.log" -i "$work/fleet.yml" upgrade-firmware.yml || fail "upgrade-firmware.yml again"
nothing_changed "$work/upgrade-again.log" || fail "the second upgrade run changed a site"
play "$work/commission-again.log" -i "$work/fleet.yml" commission.yml -e "ravuve_fleet_dir=$fleet" ||
  fail "commission.yml after the upgrade"
for site in site-firmware site-windows-path; do
  grep -q "^\"$site\",\"Obiekt $site\",\"pass\",0," "$fleet/summary.csv" ||
    fail "$site does not pass after its upgrade: $(grep "$site" "$fleet/summary.csv")"
done

# No site can be checked: no program on one, and two that Ansible takes for Windows at a closed
# port, one through winrm, one through ssh with PowerShell. The summary is still written, with
# each site's reason, and the run fails.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/down.yml" <<INVENTORY
sites:
  vars:
    ansible_python_interpreter: $(command -v python3)
    ansible_host: 127.0.0.1
    ansible_port: $closed_port
  hosts:
    site-no-program:
      ansible_connection: local
      ravuve_cli: $work/no-such-ravuve-cli
    site-winrm:
      ansible_connection: winrm
    site-ssh-powershell:
      ansible_connection: ssh
      ansible_shell_type: powershell
INVENTORY
down="$work/down"
if play "$work/down.log" -i "$work/down.yml" commission.yml -e "ravuve_fleet_dir=$down" 2>/dev/null; then
  fail "commission.yml went through with no site checked"
fi
grep -q "3 of 3 sites were not checked" "$work/down.log" || fail "commission.yml did not say which sites were not checked"
python3 "$here/summary-check.py" "$down" <<'PLANTED' || fail "the summary does not give why each site was not checked"
{"site-no-program": {"result": "not checked", "because": "no-such-ravuve-cli"},
 "site-winrm": {"result": "not checked", "because": "winrm"},
 "site-ssh-powershell": {"result": "not checked", "because": "could not be reached"}}
PLANTED
python3 "$here/tasks-of.py" "$work/down.log" <<'TASKS' || fail "a Windows site was given a task that ansible-core does not run there"
{"site-winrm": {"ran": ["ravuve_common : ravuve-cli.exe --json check"],
                "skipped": ["ravuve_common : Make the run's folder", "ravuve_common : ravuve-cli --json check"]},
 "site-ssh-powershell": {"ran": ["ravuve_common : ravuve-cli.exe --json check"],
                         "skipped": ["ravuve_common : Make the run's folder", "ravuve_common : ravuve-cli --json check"]},
 "site-no-program": {"ran": ["ravuve_common : Make the run's folder", "ravuve_common : ravuve-cli --json check"],
                     "skipped": ["ravuve_common : ravuve-cli.exe --json check"]}}
TASKS
play "$work/down-install.log" -i "$work/down.yml" install.yml -e "ravuve_deb=$work/none.deb" ||
  fail "install.yml on sites it cannot install"
nothing_changed "$work/down-install.log" || fail "install.yml changed a site it cannot install"
[ "$(grep -c "The ansible.windows collection is not on the control node" "$work/down-install.log")" -ge 2 ] ||
  fail "install.yml did not say why it skipped the Windows sites"

# An upgrade that fails (an out-of-date reader offline) stops the run: the next site is not touched.
inventory "$work/stop.yml" site-a-refused=upgrade-refused site-b-later=firmware
if play "$work/stop.log" -i "$work/stop.yml" upgrade-firmware.yml 2>/dev/null; then
  fail "upgrade-firmware.yml went through a refused upgrade"
fi
grep -q '"soft": 1' "$work/scenes/site-b-later.json" || fail "the site after the failure was upgraded"
grep -q 'site-b-later' "$work/stop.log" && fail "the run went on to the site after the failure"
echo "fleet test passed"
