#!/usr/bin/env python3
"""Checks that pdvkit.lib is a COFF import library of pdvkit.dll for every name of its .def.

Usage: check_import_library.py LIB --def DEF --machine i386|x86-64 [--readobj LLVM_READOBJ]

The archive is read member by member: each export of the .def must have one short import object
(the form Windows linkers read) for the given machine, naming pdvkit.dll, with the symbols a
C caller links against (i386: _Name and __imp__Name, the import name without the underscore;
x86-64: Name and __imp_Name) and taking the export by name. Nothing else may be imported.
With --readobj, llvm-readobj must also read every member as a COFF import file with those symbols.
"""
import argparse
import re
import struct
import subprocess
import sys

MACHINES = {"i386": 0x014C, "x86-64": 0x8664}
NAME_TYPES = {0: "ordinal", 1: "name", 2: "noprefix", 3: "undecorate"}


def archive_members(data):
    """Yields (name, bytes) of each member of an ar archive."""
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    pos = 8
    while pos + 60 <= len(data):
        header = data[pos:pos + 60]
        if header[58:60] != b"`\n":
            raise ValueError(f"bad member header at {pos}")
        size = int(header[48:58].decode().strip())
        yield header[:16].decode().strip(), data[pos + 60:pos + 60 + size]
        pos += 60 + size + (size & 1)


def import_objects(data):
    """Returns the short import objects of the archive as dicts."""
    found = []
    for _, member in archive_members(data):
        if len(member) < 20:
            continue
        sig1, sig2, _version, machine = struct.unpack_from("<HHHH", member, 0)
        if sig1 != 0 or sig2 != 0xFFFF:
            continue  # the import descriptor and thunk objects are ordinary COFF objects
        size, _hint, kinds = struct.unpack_from("<IHH", member, 12)
        symbol, dll = member[20:20 + size].split(b"\0")[:2]
        found.append({"machine": machine, "symbol": symbol.decode(), "dll": dll.decode(),
                      "type": kinds & 0x3, "name_type": NAME_TYPES.get((kinds >> 2) & 0x7)})
    return found


def def_names(path):
    names = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            word = line.strip()
            if not word or word.startswith(";") or word.split()[0] in ("LIBRARY", "EXPORTS"):
                continue
            names.append(word.split()[0])
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lib")
    parser.add_argument("--def", dest="def_file", required=True)
    parser.add_argument("--machine", choices=sorted(MACHINES), required=True)
    parser.add_argument("--readobj")
    args = parser.parse_args()

    with open(args.lib, "rb") as f:
        objects = import_objects(f.read())
    names = def_names(args.def_file)
    prefix = "_" if args.machine == "i386" else ""
    name_type = "noprefix" if args.machine == "i386" else "name"
    problems = []
    by_symbol = {o["symbol"]: o for o in objects}
    for name in names:
        o = by_symbol.get(prefix + name)
        if o is None:
            problems.append(f"{name}: no import object")
            continue
        if o["machine"] != MACHINES[args.machine]:
            problems.append(f"{name}: machine 0x{o['machine']:04X}")
        if o["dll"] != "pdvkit.dll":
            problems.append(f"{name}: imports from {o['dll']}")
        if o["name_type"] != name_type:
            problems.append(f"{name}: name type {o['name_type']}, expected {name_type}")
    extra = sorted(set(by_symbol) - {prefix + n for n in names})
    if extra:
        problems.append(f"imports not on the .def: {extra}")

    if args.readobj:
        dump = subprocess.run([args.readobj, args.lib], check=True, capture_output=True,
                              text=True).stdout
        members = [block for block in dump.split("\nFile: ") if "Format: COFF-import-file" in block]
        seen = set()
        for block in members:
            symbols = set(re.findall(r"^Symbol: (\S+)$", block, re.M))
            for name in names:
                if symbols == {prefix + name, "__imp_" + prefix + name}:
                    seen.add(name)
        missing = sorted(set(names) - seen)
        if len(members) != len(names) or missing:
            problems.append(f"llvm-readobj reads {len(members)} import members for {len(names)} "
                            f"exports; not read as imports: {missing}")

    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{len(names)} exports of pdvkit.dll, each a {args.machine} import object")
    return 0


if __name__ == "__main__":
    sys.exit(main())
