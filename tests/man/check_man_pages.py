#!/usr/bin/env python3
"""The tools' manual pages: one for pdvkit, one for each command that `pdvkit --help` lists
(pdvkit-COMMAND), one for pinpad-sim, each with the sections a reader looks for, and each
rendered by man without a warning.

usage: check_man_pages.py MAN1_DIR PDVKIT_CLI
"""
import gzip
import os
import re
import shutil
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
            "EXAMPLES", "SEE ALSO"]
VARIABLES = ["PDVKIT_COM", "PDVKIT_TRACE", "PDVKIT_TRACE_MAX", "PDVKIT_TRACE_CLEAR"]


def commands(cli):
    listed = subprocess.run([cli, "--help"], capture_output=True, text=True, check=True).stdout
    if "\nCommands:\n" not in listed:
        return None
    block = listed.split("\nCommands:\n", 1)[1].split("\n\n", 1)[0]
    return sorted(line.split()[0] for line in block.splitlines())


def sections(text):
    """Each .SH heading and the text under it."""
    found = {}
    name = None
    for line in text.splitlines():
        heading = re.fullmatch(r'\.SH\s+"?([^"]+?)"?\s*', line)
        if heading:
            name = heading.group(1)
            found[name] = ""
        elif name:
            found[name] += line + "\n"
    return found


def check(man_dir, cli):
    problems = []
    listed = commands(cli)
    if listed is None:
        problems.append(f"{cli} --help has no Commands: list")
        listed = []
    pages = ["pdvkit", "pinpad-sim"] + [f"pdvkit-{c}" for c in listed]
    have = sorted(n[:-len(".1.gz")] for n in os.listdir(man_dir) if n.endswith(".1.gz"))
    if sorted(pages) != have:
        problems.append(f"pages {have}, expected {sorted(pages)}")
    for page in pages:
        path = os.path.join(man_dir, page + ".1.gz")
        if not os.path.exists(path):
            continue
        with gzip.open(path, "rt", encoding="utf-8") as f:
            text = f.read()
        found = sections(text)
        missing = [s for s in SECTIONS if s not in found]
        if missing:
            problems.append(f"{page}: no {', '.join(missing)}")
        title = [line for line in text.splitlines() if line.startswith(".TH ")]
        if not title or title[0].split()[1] != page.upper():
            problems.append(f"{page}: its .TH line is {title[:1]}")
        name_line = found.get("NAME", "").strip()
        if not name_line.replace("\\-", "-").startswith(page + " - "):
            problems.append(f"{page}: NAME is {name_line!r}")
        environment = found.get("ENVIRONMENT", "")
        absent = [v for v in VARIABLES if not re.search(r"\b" + v + r"\b", environment)]
        if absent:
            problems.append(f"{page}: ENVIRONMENT does not give {', '.join(absent)}")
        if "--help" not in found.get("OPTIONS", "").replace("\\-", "-"):
            problems.append(f"{page}: OPTIONS has no --help")
        examples = found.get("EXAMPLES", "").replace("\\-", "-")
        tool, _, command = page.partition("-") if page.startswith("pdvkit") else (page, "", "")
        if not re.search(r"\b" + re.escape(tool) + r"\b" + (r" " + command + r"\b" if command
                                                             else ""), examples):
            problems.append(f"{page}: EXAMPLES shows no use of it")
        if shutil.which("man"):
            rendered = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                                       path], capture_output=True, text=True,
                                      env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
            if rendered.returncode != 0 or rendered.stderr.strip():
                problems.append(f"{page}: man says {rendered.stderr.strip()!r}")
    return problems


def main():
    problems = check(sys.argv[1], sys.argv[2])
    for p in problems:
        print(f"FAIL {p}")
    if not problems:
        print("manual pages checked")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
