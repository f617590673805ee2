#!/usr/bin/env python3
"""Lists the project's translation units in a compilation database, for scripts/lint.

Usage: lint_files.py DATABASE ROOT [--except DATABASE] [--for-clang DIR]

Prints the files of src/ and tools/ under ROOT that DATABASE compiles, one a line, leaving out
those the --except database compiles too. With --for-clang, also writes DIR/compile_commands.json:
the same entries made readable by clang-tidy when DATABASE comes from a cross g++ (mingw-w64).
clang is given the cross compiler's target and its C++ header folders, which it does not find on
its own, and none of the g++ flags that clang does not know.
"""
import argparse
import json
import os
import shlex
import subprocess
import sys

GCC_ONLY_FLAGS = {"-fno-keep-inline-dllexport"}


def project_files(entries, root):
    prefixes = (os.path.join(root, "src") + os.sep, os.path.join(root, "tools") + os.sep)
    return {e["file"] for e in entries if e["file"].startswith(prefixes)}


def cxx_header_folders(compiler):
    """The folders of the C++ library's headers among those the compiler searches, from its -v
    output; clang brings its own builtin headers and finds mingw-w64's C headers itself."""
    out = subprocess.run([compiler, "-E", "-x", "c++", "-", "-v"], input="", check=True,
                         capture_output=True, text=True).stderr.splitlines()
    start = out.index("#include <...> search starts here:") + 1
    end = out.index("End of search list.")
    folders = [os.path.normpath(line.strip()) for line in out[start:end]]
    return [f for f in folders if "/c++" in f]


def for_clang(entry, target, folders):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    rewritten = [args[0], f"--target={target}"]
    for folder in folders:
        rewritten += ["-isystem", folder]
    rewritten += [a for a in args[1:] if a not in GCC_ONLY_FLAGS]
    return {"directory": entry["directory"], "file": entry["file"], "arguments": rewritten}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("database")
    parser.add_argument("root")
    parser.add_argument("--except", dest="other")
    parser.add_argument("--for-clang")
    args = parser.parse_args()

    with open(args.database, encoding="utf-8") as f:
        entries = json.load(f)
    files = project_files(entries, args.root)
    if args.other:
        with open(args.other, encoding="utf-8") as f:
            files -= project_files(json.load(f), args.root)

    if args.for_clang:
        entries = [e for e in entries if e["file"] in files]
        if entries:
            first = entries[0]
            compiler = (first["arguments"] if "arguments" in first
                        else shlex.split(first["command"]))[0]
            target = subprocess.run([compiler, "-dumpmachine"], check=True, capture_output=True,
                                    text=True).stdout.strip()
            folders = cxx_header_folders(compiler)
            entries = [for_clang(e, target, folders) for e in entries]
        os.makedirs(args.for_clang, exist_ok=True)
        with open(os.path.join(args.for_clang, "compile_commands.json"), "w",
                  encoding="utf-8") as f:
            json.dump(entries, f, indent=1)

    for name in sorted(files):
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
