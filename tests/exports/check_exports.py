#!/usr/bin/env python3
"""Compares the symbols a built library exports with the project's export list.

Usage: check_exports.py EXPORTS_LIST LIBRARY [--format elf|pe] [--tool PATH]

EXPORTS_LIST is exports.list, the names of src/exports/exports.txt one a line, as the build
writes it beside the library.

ELF: the dynamic symbol table as `nm -D --defined-only` prints it, names demangled with c++filt. PE: the export table as
`objdump -p` prints it, names demangled with c++filt. Every name of the list must be exported and
nothing else may be; each difference is printed on a line of its own.
"""
import argparse
import re
import subprocess
import sys


def elf_exports(library, nm, cxxfilt):
    # Demangle after the version suffix is gone: some nm builds print "name@@VERSION" and then
    # leave the mangled name as it is.
    out = subprocess.run([nm, "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    raw = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 3:
            continue
        kind, name = parts[1], parts[2]
        if kind in ("A", "a"):  # version nodes
            continue
        raw.append(re.sub(r"@.*$", "", name))
    demangled = subprocess.run([cxxfilt], input="\n".join(raw), check=True,
                               capture_output=True, text=True).stdout.splitlines()
    return set(demangled)


def pe_exports(library, objdump, cxxfilt):
    out = subprocess.run([objdump, "-p", library], check=True, capture_output=True,
                         text=True).stdout
    raw = []
    in_table = False
    for line in out.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
            continue
        if in_table:
            m = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
            if not m:
                if line.strip():
                    break
                continue
            raw.append(m.group(1))
    # objdump prints the names as the .def gave them, without the target's leading underscore, so
    # the demangler must not strip one (-n); a cross c++filt strips by default.
    demangled = subprocess.run([cxxfilt, "-n"], input="".join(name + "\n" for name in raw),
                               check=True, capture_output=True, text=True).stdout.splitlines()
    if len(demangled) != len(raw):
        raise RuntimeError("the demangler's output does not match its input")
    return set(demangled)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("export_list")
    parser.add_argument("library")
    parser.add_argument("--format", choices=["elf", "pe"], default="elf")
    parser.add_argument("--tool", default=None, help="nm (elf) or objdump (pe)")
    parser.add_argument("--cxxfilt", default="c++filt")
    args = parser.parse_args()

    with open(args.export_list, encoding="utf-8") as f:
        wanted = set(f.read().splitlines())
    if args.format == "elf":
        have = elf_exports(args.library, args.tool or "nm", args.cxxfilt)
    else:
        have = pe_exports(args.library, args.tool or "objdump", args.cxxfilt)

    missing = sorted(wanted - have)
    stray = sorted(have - wanted)
    for name in missing:
        print(f"missing export: {name}")
    for name in stray:
        print(f"stray export: {name}")
    if missing or stray:
        return 1
    print(f"{len(have)} exports, exactly the list")
    return 0


if __name__ == "__main__":
    sys.exit(main())
