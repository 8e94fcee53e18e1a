#!/usr/bin/env python3
"""Checks the fleet summary in FLEET_DIR (summary.csv and summary.html) against what was planted,
given on standard input as JSON: for each host, its result and, where given, its failed checks
(exactly those), its manager's firmware, its readers' firmware ("MODEL NR vX", in order), and a
part of the reason it was not checked. Both files must hold exactly the planted hosts, and the
page's tally must count them.

  summary-check.py FLEET_DIR < planted.json
"""
import csv
import html.parser
import json
import os
import sys


class SummaryPage(html.parser.HTMLParser):
    """The rows of the page's table body, each a list of cells, each cell a list of its lines
    (the parts between <br>); and the text of every paragraph."""

    def __init__(self):
        super().__init__()
        self.rows, self.paragraphs = [], []
        self._in_body = self._in_paragraph = False
        self._cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tbody":
            self._in_body = True
        elif tag == "tr" and self._in_body:
            self.rows.append([])
        elif tag == "td" and self._in_body:
            self._cell = [""]
        elif tag == "br" and self._cell is not None:
            self._cell.append("")
        elif tag == "p":
            self._in_paragraph = True
            self.paragraphs.append("")

    def handle_endtag(self, tag):
        if tag == "tbody":
            self._in_body = False
        elif tag == "td" and self._cell is not None:
            self.rows[-1].append([line.strip() for line in self._cell if line.strip()])
            self._cell = None
        elif tag == "p":
            self._in_paragraph = False

    def handle_data(self, data):
        if self._cell is not None:
            self._cell[-1] += data
        elif self._in_paragraph:
            self.paragraphs[-1] += data


def problems(planted, fleet):
    found = []
    with open(os.path.join(fleet, "summary.csv"), newline="", encoding="utf-8") as file:
        rows = {row["host"]: row for row in csv.DictReader(file)}
    page = SummaryPage()
    with open(os.path.join(fleet, "summary.html"), encoding="utf-8") as file:
        page.feed(file.read())
    # The page's columns: Site, Host, Result, Failed checks, Warnings, Manager, Readers, VE-K17,
    # Report; a site not checked has Site, Host, Result and the reason.
    cells = {row[1][0]: row for row in page.rows if len(row) > 1 and row[1]}
    if set(rows) != set(planted):
        found.append(f"summary.csv lists {sorted(rows)}, not {sorted(planted)}")
    if set(cells) != set(planted) or len(page.rows) != len(planted):
        found.append(f"summary.html lists {sorted(cells)} in {len(page.rows)} rows, not {sorted(planted)}")
    failed = sum(1 for site in planted.values() if site["result"] == "fail")
    unchecked = sum(1 for site in planted.values() if site["result"] == "not checked")
    tally = f"{len(planted)} sites: {failed} failed their checks, {unchecked} not checked."
    if tally not in page.paragraphs:
        found.append(f"summary.html's tally is {page.paragraphs}, not {tally!r}")
    for host, site in planted.items():
        row, cell = rows.get(host), cells.get(host)
        if row is None or cell is None:
            continue
        seen_csv = {"result": row["result"]}
        seen_page = {"result": cell[2][0] if cell[2] else ""}
        if "failed" in site:
            seen_csv["failed"] = sorted(filter(None, row["failed_checks"].split("; ")))
            seen_page["failed"] = sorted(line.split(":")[0] for line in cell[3])
            if row["failed"] != str(len(site["failed"])):
                found.append(f"{host}: summary.csv counts {row['failed']} failed checks")
        if "manager" in site:
            seen_csv["manager"] = row["manager_firmware"]
            seen_page["manager"] = cell[5][0] if cell[5] else ""
        if "readers" in site:
            seen_csv["readers"] = row["reader_firmware"].split("; ")
            seen_page["readers"] = [line.replace(": ", " ") for line in cell[6]]
        expected = {key: sorted(value) if key == "failed" else value
                    for key, value in site.items() if key != "because"}
        for name, seen in (("summary.csv", seen_csv), ("summary.html", seen_page)):
            if seen != expected:
                found.append(f"{host}: {name} says {seen}, planted {expected}")
        if "because" in site:
            if site["because"] not in row["not_checked_because"]:
                found.append(f"{host}: summary.csv gives the reason {row['not_checked_because']!r}")
            if site["because"] not in " ".join(cell[3] if len(cell) > 3 else []):
                found.append(f"{host}: summary.html gives the reason {cell[3:]}")
    return found


found = problems(json.load(sys.stdin), sys.argv[1])
for problem in found:
    print(problem, file=sys.stderr)
sys.exit(1 if found else 0)
