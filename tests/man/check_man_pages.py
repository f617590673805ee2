#!/usr/bin/env python3
"""The tools' manual pages: one for pdvkit, one for each command that `pdvkit --help` lists
(pdvkit-COMMAND), one for pinpad-sim, each with the sections a reader looks for, each rendered
by man without a warning, and each example and exit status of a command's --help shown once, in
its section.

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


def help_block(cli, command, heading):
    """The lines under `heading` ("Examples:") in `pdvkit COMMAND --help`, stripped."""
    text = subprocess.run([cli, command, "--help"], capture_output=True, text=True).stdout
    if "\n" + heading + "\n" not in text:
        return []
    block = text.split("\n" + heading + "\n", 1)[1].split("\n\n", 1)[0]
    return [line.strip() for line in block.splitlines() if line.strip()]


def rendered_sections(path):
    """The page as man shows it at 80 columns, by section."""
    shown = subprocess.run(["man", "-E", "UTF-8", "-l", path], capture_output=True, text=True,
                           env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat",
                                    LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")).stdout
    found, name = {}, None
    for line in shown.splitlines():
        if line and not line[0].isspace() and line.isupper():
            name = line.strip()
            found[name] = []
        elif name:
            found[name].append(line.strip())
    return found


def check_rendered(page, path, cli):
    """What a reader sees: each example of the --help once, on a line of its own; the --help's
    exit statuses in EXIT STATUS only; pdvkit-pinpad pointing at the virtual pad and the pad's
    document."""
    problems = []
    shown = rendered_sections(path)
    command = page.partition("-")[2] if page.startswith("pdvkit-") else ""
    if not command:
        return problems
    examples = shown.get("EXAMPLES", [])
    joined = " ".join(" ".join(examples).split())
    for example in help_block(cli, command, "Examples:"):
        count = examples.count(example)
        if count != 1 or joined.count(" ".join(example.split())) != 1:
            problems.append(f"{page}: EXAMPLES shows {example!r} {joined.count(example)} times, "
                            f"{count} on a line of its own")
    invocation = "pdvkit " + command + " "
    for line in examples:
        if " ".join(line.split()).count(invocation) > 1:
            problems.append(f"{page}: EXAMPLES runs examples together: {line!r}")
    statuses = help_block(cli, command, "Exit status:")
    exit_text = " ".join(" ".join(shown.get("EXIT STATUS", [])).split())
    for row in statuses:
        if " ".join(row.split()) not in exit_text:
            problems.append(f"{page}: EXIT STATUS does not give {row!r}")
    if statuses and any("Exit status" in line for line in shown.get("DESCRIPTION", [])):
        problems.append(f"{page}: DESCRIPTION repeats the exit statuses")
    if page == "pdvkit-pinpad":
        see_also = " ".join(shown.get("SEE ALSO", []))
        for wanted in ("pinpad-sim(1)", "pinpad.md"):
            if wanted not in see_also:
                problems.append(f"{page}: SEE ALSO does not name {wanted}")
    return problems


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
            problems += check_rendered(page, path, cli)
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
