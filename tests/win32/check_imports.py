#!/usr/bin/env python3
"""Checks that a Windows binary imports only system DLLs (its C and C++ runtime linked in).

Usage: check_imports.py BINARY [--tool OBJDUMP] [--forbid FUNCTION]... [--allowed LIST]...
                        [--max-subsystem MAJOR.MINOR] [--own-dll NAME]
                        [--loaded-by-name DLL=PREFIX,...]...

Prints each imported DLL; fails on any DLL that is not part of Windows itself, such as the
compiler's libgcc, libstdc++ or winpthread DLLs, and on any imported function named by --forbid.
With --allowed, every imported function must be on LIST under its DLL ("[KERNEL32.dll]" starts a
DLL's names, one name a line, "#" starts a comment; several lists add up): a binary that imports
a function the oldest supported Windows lacks does not load there. --own-dll names a DLL of the
project's own (pdvkit.dll, for the CLI) whose imports are its exports, not system functions.
With --max-subsystem, the subsystem version in the
binary's header must not be above the one given (Windows refuses a binary made for a later one).
With --loaded-by-name, the functions the binary finds at run time (GetProcAddress) are held to
LIST as well: every NUL-terminated name in the binary that starts with one of the PREFIXes must be
on LIST under DLL, since a name its Windows lacks makes the feature fail there.
"""
import argparse
import re
import subprocess
import sys

# DLLs that every Windows since the 95/98 family carries in its system folder.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "advapi32.dll", "ntdll.dll"}

# An import table entry as objdump prints it: "<vma> <hint> <name>".
ENTRY = re.compile(r"^\s*[0-9a-fA-F]+\s+\d+\s+([A-Za-z_?@$][\w?@$]*)\s*$")


def read_imports(dump):
    """Returns {dll: [entries]} from objdump -p output; entries not made of a name (an import by
    ordinal, say) are kept as the raw line, prefixed with '?'."""
    imports = {}
    current = None
    in_entries = False
    for line in dump.splitlines():
        m = re.match(r"^\s*DLL Name:\s*(\S+)", line)
        if m:
            current = m.group(1)
            imports.setdefault(current, [])
            in_entries = False
            continue
        if current is None:
            continue
        if re.match(r"^\s*vma:\s+Hint", line):
            in_entries = True
            continue
        if not in_entries:
            continue
        if not line.strip():
            current = None
            continue
        m = ENTRY.match(line)
        imports[current].append(m.group(1) if m else "?" + line.strip())
    return imports


def read_allowed(path):
    allowed = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"\[(\S+)\]", line)
            if m:
                current = allowed.setdefault(m.group(1).lower(), set())
            elif current is None:
                raise SystemExit(f"{path}:{number}: a name before any [DLL] line")
            else:
                current.add(line)
    return allowed


def subsystem_version(dump):
    major = re.search(r"^MajorSubsystemVersion\s+(\d+)", dump, re.M)
    minor = re.search(r"^MinorSubsystemVersion\s+(\d+)", dump, re.M)
    if not major or not minor:
        return None
    return int(major.group(1)), int(minor.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--tool", default="objdump")
    parser.add_argument("--forbid", action="append", default=[])
    parser.add_argument("--allowed", action="append", default=[])
    parser.add_argument("--own-dll", action="append", default=[])
    parser.add_argument("--max-subsystem")
    parser.add_argument("--loaded-by-name", action="append", default=[])
    args = parser.parse_args()
    dump = subprocess.run([args.tool, "-p", args.binary], check=True, capture_output=True,
                          text=True).stdout
    imports = read_imports(dump)
    if not imports:
        print("no import table found")
        return 1
    failed = False
    own = {d.lower() for d in args.own_dll}
    bad = [d for d in imports if d.lower() not in SYSTEM_DLLS | own]
    for d in imports:
        print(f"imports {d}" + ("  <- not a system DLL" if d in bad else ""))
    failed |= bool(bad)

    functions = {f for entries in imports.values() for f in entries}
    if not functions:
        print("no imported function found")
        return 1
    for f in args.forbid:
        if f in functions:
            print(f"imports {f}  <- forbidden")
            failed = True

    if args.allowed:
        allowed = {}
        for path in args.allowed:
            for dll, names in read_allowed(path).items():
                allowed.setdefault(dll, set()).update(names)
        lists = " or ".join(args.allowed)
        for dll, entries in imports.items():
            if dll.lower() in own:
                continue
            names = allowed.get(dll.lower(), set())
            for f in entries:
                if f not in names:
                    print(f"imports {dll} {f}  <- not on {lists}")
                    failed = True

    if args.loaded_by_name:
        if not args.allowed:
            raise SystemExit("--loaded-by-name needs --allowed")
        with open(args.binary, "rb") as f:
            data = f.read()
        for rule in args.loaded_by_name:
            dll, _, prefixes = rule.partition("=")
            names = allowed.get(dll.lower(), set())
            pattern = rb"(?<![\w])((?:" + b"|".join(
                re.escape(p.encode()) for p in prefixes.split(",")) + rb")\w*)\x00"
            found = sorted({m.group(1).decode() for m in re.finditer(pattern, data)})
            for f in found:
                print(f"loads {dll} {f} by name" +
                      ("" if f in names else f"  <- not on {lists}"))
                failed |= f not in names

    if args.max_subsystem:
        limit = tuple(int(p) for p in args.max_subsystem.split("."))
        version = subsystem_version(dump)
        if version is None:
            print("no subsystem version found")
            failed = True
        else:
            print(f"subsystem version {version[0]}.{version[1]}")
            if version > limit:
                print(f"subsystem version above {args.max_subsystem}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
