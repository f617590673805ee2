#!/usr/bin/env python3
"""Checks a stripped DLL against its separate debug file.

Usage: check_debug_link.py DLL DEBUG_FILE --objdump OBJDUMP

The DLL must carry no debug sections and no symbol table, and its .gnu_debuglink section must
name DEBUG_FILE (the name alone, so that a debugger finds it beside the DLL) with the file's CRC;
DEBUG_FILE must hold the debug sections (.debug_info, .debug_line).
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import zlib


def sections(objdump, path):
    out = subprocess.run([objdump, "-h", path], check=True, capture_output=True, text=True).stdout
    return set(re.findall(r"^\s*\d+\s+(\S+)\s", out, re.M))


def section_bytes(objdump, path, name):
    out = subprocess.run([objdump, "-s", "-j", name, path], check=True, capture_output=True,
                         text=True).stdout
    data = bytearray()
    for line in out.splitlines():
        m = re.match(r"^\s*[0-9a-f]+\s((?:[0-9a-f]{2,8}\s){1,4})", line)
        if m:
            data += bytes.fromhex("".join(m.group(1).split()))
    return bytes(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dll")
    parser.add_argument("debug_file")
    parser.add_argument("--objdump", required=True)
    args = parser.parse_args()

    problems = []
    dll_sections = sections(args.objdump, args.dll)
    debug = sorted(s for s in dll_sections if s.startswith(".debug"))
    if debug:
        problems.append(f"the DLL carries debug sections {debug}")
    header = subprocess.run([args.objdump, "-f", args.dll], check=True, capture_output=True,
                            text=True).stdout
    if "HAS_SYMS" in header:
        problems.append("the DLL carries a symbol table")
    if ".gnu_debuglink" not in dll_sections:
        problems.append("the DLL has no debug link")
    else:
        link = section_bytes(args.objdump, args.dll, ".gnu_debuglink")
        name = link.split(b"\0", 1)[0].decode()
        crc_at = (len(name) + 1 + 3) & ~3
        (crc,) = struct.unpack_from("<I", link, crc_at)
        with open(args.debug_file, "rb") as f:
            actual = zlib.crc32(f.read()) & 0xFFFFFFFF
        if name != os.path.basename(args.debug_file):
            problems.append(f"the debug link names {name!r}")
        if crc != actual:
            problems.append(f"the debug link's CRC is {crc:08x}, the file's {actual:08x}")
    missing = {".debug_info", ".debug_line"} - sections(args.objdump, args.debug_file)
    if missing:
        problems.append(f"the debug file lacks {sorted(missing)}")
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{os.path.basename(args.dll)}: stripped, debug link to {os.path.basename(args.debug_file)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
