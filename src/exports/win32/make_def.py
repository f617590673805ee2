#!/usr/bin/env python3
"""Writes the DLL's module-definition file from the export list and the library's objects.

Usage: make_def.py --nm NM --cxxfilt CXXFILT --list EXPORTS_LIST --out DEF [--underscore] OBJECT...

EXPORTS_LIST is exports.list, the names of exports.txt one a line, as src/exports/CMakeLists.txt
writes it.

Each global symbol defined in the objects is demangled and kept when its demangled name is on the
list; the .def names it as the compiler mangled it, so class members export under their real
symbols and plain functions (C linkage, cdecl) under their plain names, undecorated.
--underscore: the target puts one underscore before every symbol (i686, not x86_64).
"""
import argparse
import subprocess
import sys

DEFINED_KINDS = set("TDBR")  # code, data, zero-filled data, read-only data


def defined_symbols(nm, objects, underscore):
    out = subprocess.run([nm, "-g", "--defined-only", *objects], check=True, capture_output=True,
                         text=True).stdout
    symbols = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) != 3 or parts[1] not in DEFINED_KINDS:
            continue
        name = parts[2]
        # The i686 target puts one underscore before every symbol; the .def names them without.
        if underscore and name.startswith("_"):
            name = name[1:]
        if "@" in name:  # stdcall decoration: not one of the library's exports
            continue
        symbols.add(name)
    return sorted(symbols)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", required=True)
    parser.add_argument("--cxxfilt", required=True)
    parser.add_argument("--list", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--underscore", action="store_true")
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()

    with open(args.list, encoding="utf-8") as f:
        wanted = set(f.read().splitlines())
    symbols = defined_symbols(args.nm, args.objects, args.underscore)
    demangled = subprocess.run([args.cxxfilt, "-n"], input="\n".join(symbols) + "\n", check=True,
                               capture_output=True, text=True).stdout.splitlines()
    if len(demangled) != len(symbols):
        print("make_def.py: the demangler's output does not match its input", file=sys.stderr)
        return 1
    exports = sorted(sym for sym, name in zip(symbols, demangled) if name in wanted)

    text = "LIBRARY pdvkit.dll\nEXPORTS\n" + "".join(f"  {sym}\n" for sym in exports)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
