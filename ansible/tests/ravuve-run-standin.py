#!/usr/bin/env python3
"""A POSIX stand-in for roles/ravuve_common/files/ravuve-run.ps1, with its contract, so that the
fleet test runs the playbooks' Windows tasks (the request sent through the script module, the
answer read back) on a local site. It tests the playbooks' side only, not the PowerShell.

  ravuve-run-standin.py REQUEST

REQUEST is base64 of a UTF-8 JSON object {cli, argv, folder, page}; %VARIABLES% in cli and folder
are expanded. Prints one line of JSON: {"rc", "stdout", "stderr", "page"} in this order, the texts
as base64 of the bytes written, or {"error"}. Exits 0 either way. The line comes broken every 120
characters, as a console between (ssh gives the script a terminal) may break it.
"""
import base64
import json
import os
import re
import subprocess
import sys


def expanded(text):
    return re.sub(r"%([^%]+)%", lambda name: os.environ.get(name.group(1), name.group(0)), text)


def encoded(data):
    return base64.b64encode(data).decode("ascii")


try:
    order = json.loads(base64.b64decode(sys.argv[1]).decode("utf-8"))
    folder = expanded(order["folder"]) if order["folder"] else None
    if folder:
        os.makedirs(folder, exist_ok=True)
    run = subprocess.run([expanded(order["cli"])] + order["argv"], cwd=folder, capture_output=True, check=False)
    page = None
    if folder and order["page"] and os.path.isfile(os.path.join(folder, order["page"])):
        with open(os.path.join(folder, order["page"]), "rb") as file:
            page = encoded(file.read())
    answer = {"rc": run.returncode, "stdout": encoded(run.stdout), "stderr": encoded(run.stderr), "page": page}
except (OSError, ValueError, KeyError, IndexError) as error:
    answer = {"error": str(error)}
line = json.dumps(answer)
print("\r\n".join(line[at:at + 120] for at in range(0, len(line), 120)))
