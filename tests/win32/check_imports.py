#!/usr/bin/env python3
"""Checks that a Windows binary imports only system DLLs (its C and C++ runtime linked in).

Usage: check_imports.py BINARY [--tool OBJDUMP] [--forbid FUNCTION]...

Prints each imported DLL; fails on any DLL that is not part of Windows itself, such as the
compiler's libgcc, libstdc++ or winpthread DLLs, and on any imported function named by --forbid.
"""
import argparse
import re
import subprocess
import sys

# DLLs that every Windows since the 95/98 family carries in its system folder.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "advapi32.dll", "ntdll.dll"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--tool", default="objdump")
    parser.add_argument("--forbid", action="append", default=[])
    args = parser.parse_args()
    out = subprocess.run([args.tool, "-p", args.binary], check=True, capture_output=True,
                         text=True).stdout
    dlls = re.findall(r"^\s*DLL Name:\s*(\S+)", out, re.M)
    if not dlls:
        print("no import table found")
        return 1
    bad = [d for d in dlls if d.lower() not in SYSTEM_DLLS]
    for d in dlls:
        print(f"imports {d}" + ("  <- not a system DLL" if d in bad else ""))
    # The import tables list each function as "<hint> <name>" under its DLL.
    functions = set(re.findall(r"^\s+[0-9a-fA-F]+\s+\d+\s+([A-Za-z_]\w*)\s*$", out, re.M))
    forbidden = [f for f in args.forbid if f in functions]
    for f in forbidden:
        print(f"imports {f}  <- forbidden")
    if not functions:
        print("no imported function found")
        return 1
    return 1 if bad or forbidden else 0


if __name__ == "__main__":
    sys.exit(main())
