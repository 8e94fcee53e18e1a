#!/usr/bin/env python3
"""Checks which tasks ansible-playbook gave each host, from its log (the default output): for
each host on standard input, as JSON {"ran": [...], "skipped": [...]}, every task of "ran" was
run for the host (ok, changed, failed or unreachable) and every task of "skipped" was skipped
and never run for it. A task is named as its header shows it, "ROLE : NAME".

  tasks-of.py LOG < expected.json
"""
import json
import re
import sys

HEADER = re.compile(r"^TASK \[(.*)\] \**$")
OUTCOME = re.compile(r"^(ok|changed|fatal|failed|skipping): \[([^\]]+)\]")

outcomes = {}
task = None
with open(sys.argv[1], encoding="utf-8") as log:
    for line in log:
        header = HEADER.match(line.rstrip("\n"))
        if header:
            task = header.group(1)
            continue
        outcome = OUTCOME.match(line)
        if outcome and task:
            kind = "skipped" if outcome.group(1) == "skipping" else "ran"
            outcomes.setdefault((outcome.group(2), task), set()).add(kind)

found = []
for host, expected in json.load(sys.stdin).items():
    for task in expected["ran"]:
        if "ran" not in outcomes.get((host, task), set()):
            found.append(f"{host}: {task!r} did not run")
    for task in expected["skipped"]:
        if outcomes.get((host, task), set()) != {"skipped"}:
            found.append(f"{host}: {task!r} was not skipped: {sorted(outcomes.get((host, task), set()))}")
for problem in found:
    print(problem, file=sys.stderr)
sys.exit(1 if found else 0)
