#!/usr/bin/env python3
"""pdvkit.exe on a Windows console under Wine: the text shows whatever the console's code page.

Usage: console_test.py --exe PDVKIT_EXE --wine-run WINE_RUN --prefix DIR [--wine-arch ARCH]

Wine gives a program a console when its standard streams are a terminal: the exe runs on a
pseudo-terminal, inside cmd.exe after `chcp CP`, and what the terminal receives (Wine turns the
console's UTF-16 into the UTF-8 of this locale) must hold the argument as it was typed. Latin-1
bytes written to a console of code page 850 would show other characters ("a\\xe7\\xe3o" there is
"aþÒo"); each code page below is one where they would.
"""
import os
import pty
import re
import select
import subprocess
import sys
import time

import exe_under_wine

TEXT = "ação-à-vista"  # no blank and no quote: cmd.exe takes it as Wine passes it
CODE_PAGES = [850, 437, 1252]


def run_on_terminal(command, env, seconds=120):
    """Runs COMMAND with all three streams on a new pseudo-terminal; returns its exit status and
    what it wrote."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True)
    os.close(slave)
    chunks = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                data = os.read(master, 4096)
            except OSError:  # the terminal hung up: everything is read
                break
            if not data:
                break
            chunks.append(data)
        elif process.poll() is not None:
            break
    os.close(master)
    try:
        status = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        status = "did not end"
    return status, b"".join(chunks).decode("utf-8", "replace")


def main():
    args = exe_under_wine.arguments()
    # The prefix, made by the wrapper; then wine itself, whose streams the wrapper would pipe.
    subprocess.run(args.wine, stdin=subprocess.DEVNULL, check=True, timeout=300)
    env = dict(os.environ, WINEPREFIX=args.prefix, WINEDEBUG="-all", LC_ALL="C.UTF-8",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    exe = args.windows_exe
    failed = 0
    for page in CODE_PAGES:
        command = ["wine", "cmd.exe", "/c", f"chcp {page} >nul & {exe} valor {TEXT}"]
        status, shown = run_on_terminal(command, env)
        # The terminal's own control sequences (the cursor shown and hidden) are not text.
        text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown).replace("\r", "")
        want = f"pdvkit valor: '{TEXT}' is not an amount"
        if want in text and status == 2:
            print(f"ok   code page {page}: {want!r}")
        else:
            failed += 1
            print(f"FAIL code page {page}: exit status {status}, the terminal showed {text!r}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
