#!/usr/bin/env python3
"""Checks a portable build of the library: what it needs from the system and what it exports.

Usage: check_portable.py LIBRARY --exports-list EXPORTS_LIST --highest-glibc X.Y [--nm NM]

- NEEDED names only the C library, the maths library and the dynamic loader: no libstdc++,
  no libgcc_s.
- The dynamic symbol table exports exactly the export list (check_exports.py): nothing of the
  C++ runtime linked into it.
- The newest GLIBC symbol version it needs (scripts/glibc-floor) is X.Y or older.
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ALLOWED_NEEDED = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}


def needed(library):
    out = subprocess.run(["readelf", "-d", library], check=True, capture_output=True,
                         text=True).stdout
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out))


def glibc_floor(library):
    out = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "glibc-floor"), library],
                         check=True, capture_output=True, text=True).stdout.strip()
    return tuple(int(part) for part in out.split("."))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("library")
    parser.add_argument("--exports-list", required=True)
    parser.add_argument("--highest-glibc", required=True)
    parser.add_argument("--nm", default="nm")
    args = parser.parse_args()
    failures = []
    libraries = needed(args.library)
    if libraries - ALLOWED_NEEDED or "libc.so.6" not in libraries:
        failures.append(f"NEEDED is {sorted(libraries)}; only {sorted(ALLOWED_NEEDED)} may be")
    exports = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "exports",
                                                           "check_exports.py"),
                              args.exports_list, args.library, "--format", "elf", "--tool",
                              args.nm], capture_output=True, text=True)
    if exports.returncode != 0:
        failures.append(f"its exports are not the export list:\n{exports.stdout}{exports.stderr}")
    highest = tuple(int(part) for part in args.highest_glibc.split("."))
    floor = glibc_floor(args.library)
    if floor > highest:
        failures.append(f"it needs glibc {floor[0]}.{floor[1]}, newer than {args.highest_glibc}")
    for failure in failures:
        print(f"FAIL {args.library}: {failure}")
    if failures:
        return 1
    print(f"{args.library}: NEEDED {sorted(libraries)}, exports the list, glibc "
          f"{floor[0]}.{floor[1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
