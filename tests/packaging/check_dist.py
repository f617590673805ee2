#!/usr/bin/env python3
"""Checks what scripts/package put in dist/, and uses each artifact as its users would.

Usage: check_dist.py DIST --version X.Y.Z --exports-list EXPORTS_LIST --work DIR

- The file set: the six .debs, the two Windows zips, the debug files of each zip's DLL and exe,
  the wheels (Linux, win32, win_amd64), the portable tarball, the Java Maven release, the NuGet
  package and SHA256SUMS, which must list every other file and pass sha256sum -c.
- The licence and the maintainer in every artifact: each .deb's copyright file in Debian's
  machine-readable format, with the MIT text of LICENSE, and its Maintainer; each zip's
  LICENSE.txt (LICENSE, then the GCC runtime's licence with its exception) and README.txt (the SPDX
  identifier, the maintainer); the wheel's LICENSE in its .dist-info and its METADATA. The GCC
  runtime's licence is named where the artifact carries that runtime, and only there: a library
  that loads libstdc++ as a shared library (the .debs) does not carry it; the wheel's does.
- The .debs: names, versions, sections and dependencies; the shlibs file and the ldconfig trigger of
  libpdvkit0 and no maintainer scripts; which files each holds (none in two); the library stripped,
  with its SONAME. Then all three unpacked into one tree, which a find_package consumer and a
  pkg-config consumer build against and run with a pad exchange (tests/install/install_check.py),
  and whose CLI reports the version.
- Debian's conventions: Multi-Arch: same on the library, its dbgsym and the development package,
  whose shared files carry no time or build path (gzip -n); libpdvkit0's symbols file; the README
  and docs in /usr/share/doc; a manual page for each tool and command with its sections
  (tests/man/check_man_pages.py); the bash completion, run (tests/completion/completion_test.py).
- libpdvkit0-dbgsym: the library's debug information at its build id, which gdb finds: a test
  host stopped in a function of the library's own gives a backtrace with the library's source
  lines, and gives none without the package.
- Each zip: exactly the kit's files; the DLL for the right machine, stripped, with a debug link to
  its file in DIST and the export list of the library; pdvkit.lib a COFF import library of every
  export; the 32-bit DLL importing only what Windows XP has; bin/pdvkit.exe for the same machine,
  stripped with its debug link, the 32-bit one importing only what XP has; the bindings and their
  README as the tree has them. Under Wine (one 64-bit prefix), a C host linked against
  lib/libpdvkit.dll.a and one linked against lib/pdvkit.lib with lld-link run against the zip's
  DLL, and the zip's bin/pdvkit.exe, run from inside the unzipped tree with no other pdvkit.dll
  on the path, gives the version and exchanges a command with the virtual pad on COM7.
- The wheel: the portable library inside, stripped, needing only libc, libm and the loader and
  exporting exactly the export list; the platform tag manylinux_2_NN_x86_64 with 2.NN the newest
  GLIBC version the library asks for (scripts/glibc-floor); the GCC runtime's licence
  (RUNTIME-LICENSE, and named in METADATA) exactly when the library carries that runtime.
  Installed with pip into a folder for Debian's Python, and into a fresh virtual environment of
  each other Python on the machine (pyenv's), it loads that copy and exchanges with a virtual pad.
- The portable tarball: one folder of the tarball's name, owned by root, holding exactly the
  library and its links, the headers (the tree's), pdvkit.pc, the CMake package, README.txt,
  LICENSE.txt and share/doc/pdvkit/ (the tree's docs/pinpad.md and its screenshot); the library as
  the wheel's is checked, its glibc floor the one that the name and README.txt give, the GCC
  runtime's licence and exception in LICENSE.txt and named in README.txt. Unpacked and moved, a
  find_package consumer and a pkg-config consumer build against it and run with a pad exchange.
  Its bin/pdvkit and bin/pinpad-sim need what the library needs (the C++ runtime inside, the same
  glibc floor), and run from the moved tree: the CLI loads the tree's library, exchanges with the
  tree's virtual pad, reads the trace back and lists the ports; their manual pages are the .deb's,
  but that a SEE ALSO naming a document in /usr/share/doc names it by its path in the tarball's
  folder, where it is, and pass tests/man/check_man_pages.py against that CLI.
- The NuGet package (check_nuget.py) and the Windows wheels (check_windows_wheels.py).
- The Java binding's Maven release (pdvkit-X.Y.Z.jar, .pom, -sources.jar, -javadoc.jar): the
  coordinate is the package that bindings/java/java-package names, the pom the tree's; the jar holds
  that package's classes for Java 8 (class file 52), its manifest, and META-INF/maven/ with the pom
  and pom.properties; the sources jar the tree's sources; the Javadoc jar a page for each class.
  With Debian's JNA it loads the packaged library and exchanges with a virtual pad; installed with
  mvn install:install-file into a fresh local repository, a consumer built by an offline Maven (no
  repository but Debian's /usr/share/maven-repo) runs the same exchange from that repository's jars.
- libpdvkit-dev's Pascal unit, C# file and Pdvkit.dll.config: the tree's, built from the installed
  paths into an fpc program and a Mono program that make one call, Mono's in a root without the
  development link.
- libpdvkit-java and python3-pdvkit: fields, dependencies and files; each unpacked with libpdvkit0
  alone into a clean root (no libpdvkit.so), where the jar with the system's JNA, and the package
  under Debian's Python, load libpdvkit.so.0 by the system's search and exchange with a pad; a
  Maven consumer resolves the jar from the package's /usr/share/maven-repo.
"""
import argparse
import glob
import pathlib
import gzip
import os
import re
import shutil
import subprocess
import sys
import tarfile
import xml.etree.ElementTree as ET
import zipfile

import check_nuget
import check_windows_wheels

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WIN32_TESTS = os.path.join(ROOT, "tests", "win32")
WORDS = "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"
GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"
DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"

problems = []


def problem(text):
    problems.append(text)
    print(f"  FAIL {text}")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)


def must(command, what, **kwargs):
    done = run(command, **kwargs)
    if done.returncode != 0:
        problem(f"{what}: {' '.join(command)} ended with {done.returncode}\n"
                f"{done.stdout}{done.stderr}")
    return done


def headers():
    include = os.path.join(ROOT, "include", "pdvkit")
    return sorted(n for n in os.listdir(include) if n.endswith((".h", ".hpp")))


# ---- the licence and the maintainer, as the tree defines them

def tree_license():
    """LICENSE, its copyright line ("YEAR The pdvkit authors") and its permission text."""
    with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as f:
        text = f.read()
    match = re.fullmatch(r"MIT License\n\nCopyright \(c\) ([^\n]+)\n\n(.+?)\n*", text, re.S)
    if not match or "The pdvkit authors" not in match.group(1):
        raise SystemExit("check_dist: LICENSE is not the MIT licence of The pdvkit authors")
    return text, match.group(1), match.group(2)


def tree_maintainer():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r'set\(\s*PDVKIT_MAINTAINER\s+"([^"]+)"\s*\)', f.read())
    if not match:
        raise SystemExit("check_dist: no PDVKIT_MAINTAINER in CMakeLists.txt")
    return match.group(1)


def carries_cxx_runtime(binary, objdump="objdump"):
    """Whether a built library has the C++ runtime linked in: it does not load it as a shared
    library (libstdc++.so.6, or libstdc++-6.dll for a DLL)."""
    dump = run([objdump, "-p", binary]).stdout
    return not re.search(r"(NEEDED\s+libstdc\+\+\.so\.|DLL Name: libstdc\+\+-)", dump)


def dep5_paragraphs(text):
    """The paragraphs of a copyright file in Debian's format: a dict each, a field's continuation
    lines joined to its value by line ends."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields = {}
        name = None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def check_copyright_file(what, text, carries_runtime):
    """A Debian copyright file: the machine-readable format, the tree's maintainer, Files: * under
    MIT with LICENSE's copyright line, and the MIT text as LICENSE has it."""
    _, holder, permission = tree_license()
    paragraphs = dep5_paragraphs(text)
    header = paragraphs[0]
    if header.get("Format") != DEP5_FORMAT:
        problem(f"{what}: Format is {header.get('Format')!r}")
    if header.get("Upstream-Contact") != tree_maintainer():
        problem(f"{what}: Upstream-Contact is {header.get('Upstream-Contact')!r}")
    files = [p for p in paragraphs if p.get("Files") == "*"]
    if len(files) != 1 or files[0].get("License") != "MIT" or \
            files[0].get("Copyright") != holder:
        problem(f"{what}: no Files: * paragraph with Copyright: {holder} and License: MIT")
    texts = [p["License"] for p in paragraphs if "Files" not in p and "License" in p]
    mit = [t for t in texts if t.split("\n", 1)[0] == "MIT"]
    body = "\n".join("" if line.strip() == "." else line[1:]
                     for line in (mit[0].split("\n")[1:] if mit else []))
    if body != permission:
        problem(f"{what}: its License: MIT paragraph is not the text of LICENSE")
    names_runtime = GCC_RUNTIME in text
    if carries_runtime != names_runtime:
        problem(f"{what}: names the GCC runtime's licence: {names_runtime}; the library carries "
                f"the runtime: {carries_runtime}")


# ---- the file set and the sums

def check_files(args, arch, wheel_tag, tarball):
    v = args.version
    expected = {f"libpdvkit0_{v}_{arch}.deb", f"libpdvkit0-dbgsym_{v}_{arch}.deb",
                f"libpdvkit-dev_{v}_{arch}.deb",
                f"pdvkit-tools_{v}_{arch}.deb", f"pdvkit-{v}-win32.zip", f"pdvkit-{v}-win64.zip",
                f"pdvkit-{v}-win32.dll.debug", f"pdvkit-{v}-win64.dll.debug",
                f"pdvkit-{v}-win32.exe.debug", f"pdvkit-{v}-win64.exe.debug",
                f"pdvkit-{v}-py3-none-{wheel_tag}.whl", tarball, "SHA256SUMS",
                f"libpdvkit-java_{v}_all.deb", f"python3-pdvkit_{v}_all.deb",
                *java_release_names(v)}
    expected |= {f"pdvkit-{v}-py3-none-win32.whl", f"pdvkit-{v}-py3-none-win_amd64.whl",
                 f"Pdvkit.{v}.nupkg"}
    have = set(os.listdir(args.dist))
    if have != expected:
        problem(f"dist/ holds {sorted(have)}; missing {sorted(expected - have)}, "
                f"unexpected {sorted(have - expected)}")
    sums_path = os.path.join(args.dist, "SHA256SUMS")
    if os.path.exists(sums_path):
        with open(sums_path, encoding="utf-8") as f:
            listed = {line.split(None, 1)[1].strip().lstrip("*") for line in f if line.strip()}
        if listed != have - {"SHA256SUMS"}:
            problem(f"SHA256SUMS lists {sorted(listed)}, dist/ has {sorted(have - {'SHA256SUMS'})}")
        must(["sha256sum", "-c", "--strict", "SHA256SUMS"], "SHA256SUMS", cwd=args.dist)
    print("files and SHA256SUMS checked")


# ---- the Debian packages

def deb_field(deb, field):
    return run(["dpkg-deb", "-f", deb, field]).stdout.strip()


def deb_files(deb):
    out = run(["dpkg-deb", "-c", deb]).stdout
    files = set()
    for line in out.splitlines():
        name = line.split(None, 5)[5].split(" -> ")[0]
        if not name.endswith("/"):
            files.add(name.lstrip("."))
    return files


def check_debs(args, arch):
    v = args.version
    multiarch = run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).stdout.strip()
    lib = f"/usr/lib/{multiarch}"
    debs = {name: os.path.join(args.dist, f"{name}_{v}_{arch}.deb")
            for name in ("libpdvkit0", "libpdvkit-dev", "pdvkit-tools")}
    want_files = {
        "libpdvkit0": {f"{lib}/libpdvkit.so.0", f"{lib}/libpdvkit.so.{v}",
                       "/usr/share/lintian/overrides/libpdvkit0",
                       "/usr/share/doc/libpdvkit0/copyright",
                       "/usr/share/doc/libpdvkit0/changelog.gz",
                       "/usr/share/doc/libpdvkit0/README.md.gz",
                       "/usr/share/doc/libpdvkit0/pinpad.md.gz",
                       "/usr/share/doc/libpdvkit0/keyboard.md.gz",
                       "/usr/share/doc/libpdvkit0/trace-timeline.png"},
        "libpdvkit-dev": {f"{lib}/libpdvkit.so", f"{lib}/pkgconfig/pdvkit.pc",
                          f"{lib}/cmake/pdvkit/pdvkitConfig.cmake",
                          f"{lib}/cmake/pdvkit/pdvkitConfigVersion.cmake",
                          f"{lib}/cmake/pdvkit/pdvkitTargets.cmake",
                          "/usr/share/doc/libpdvkit-dev/copyright",
                          "/usr/share/doc/libpdvkit-dev/changelog.gz",
                          "/usr/share/doc/libpdvkit-dev/README.md.gz",
                          "/usr/share/doc/libpdvkit-dev/examples/pdvkit_example.c",
                          "/usr/share/doc/libpdvkit-dev/examples/pdvkit_example.py"}
                         | {f"/usr/share/libpdvkit-dev/{b}" for b in DEV_BINDINGS}
                         | {f"/usr/include/pdvkit/{h}" for h in headers()},
        "pdvkit-tools": {"/usr/bin/pdvkit", "/usr/bin/pinpad-sim",
                         "/usr/share/man/man1/pdvkit.1.gz", "/usr/share/man/man1/pinpad-sim.1.gz",
                         "/usr/share/bash-completion/completions/pdvkit",
                         "/usr/share/bash-completion/completions/pinpad-sim",
                         "/usr/share/doc/pdvkit-tools/copyright",
                         "/usr/share/doc/pdvkit-tools/changelog.gz",
                         "/usr/share/doc/pdvkit-tools/README.md.gz",
                         "/usr/share/doc/pdvkit-tools/pinpad.md.gz",
                         "/usr/share/doc/pdvkit-tools/trace-timeline.png"},
    }
    want_fields = {
        "libpdvkit0": {"Section": "libs"},
        "libpdvkit-dev": {"Section": "libdevel"},
        "pdvkit-tools": {"Section": "utils"},
    }
    seen = {}
    for name, deb in debs.items():
        if not os.path.exists(deb):
            continue
        for field, value in [("Package", name), ("Version", v), ("Architecture", arch),
                             ("Source", "pdvkit")] + list(want_fields[name].items()):
            if deb_field(deb, field) != value:
                problem(f"{name}: {field} is {deb_field(deb, field)!r}, expected {value!r}")
        files = deb_files(deb)
        extra = {f for f in files if not f.startswith("/usr/share/doc/")} - want_files[name]
        # The imported target's settings for the build type, beside pdvkitTargets.cmake.
        configs = {f for f in extra if re.fullmatch(
            re.escape(f"{lib}/cmake/pdvkit/pdvkitTargets-") + r"[a-z]+\.cmake", f)}
        if name == "libpdvkit-dev" and len(configs) != 1:
            problem(f"libpdvkit-dev: {sorted(configs)} for the imported target's build type")
        extra -= configs
        # A manual page for each command; check_debian_conventions checks that set.
        extra -= {f for f in extra if re.fullmatch(r"/usr/share/man/man1/pdvkit-[a-z]+\.1\.gz", f)}
        if files & want_files[name] != want_files[name] or extra:
            problem(f"{name}: lacks {sorted(want_files[name] - files)}, has also {sorted(extra)}")
        for f in files:
            if f in seen:
                problem(f"{f} is in {seen[f]} and {name}")
            seen[f] = name
    maintainer = tree_maintainer()
    for name, deb in debs.items():
        if os.path.exists(deb) and deb_field(deb, "Maintainer") != maintainer:
            problem(f"{name}: Maintainer is {deb_field(deb, 'Maintainer')!r}, expected "
                    f"{maintainer!r}")
    depends = {name: deb_field(deb, "Depends") for name, deb in debs.items() if os.path.exists(deb)}
    if f"libpdvkit0 (= {v})" not in depends.get("libpdvkit-dev", ""):
        problem(f"libpdvkit-dev depends on {depends.get('libpdvkit-dev')!r}")
    if f"libpdvkit0 (>= {v})" not in depends.get("pdvkit-tools", ""):
        problem(f"pdvkit-tools depends on {depends.get('pdvkit-tools')!r}")
    if not re.search(r"libc6 \(>= [\d.]+\)", depends.get("libpdvkit0", "")) or \
            "libstdc++6" not in depends.get("libpdvkit0", ""):
        problem(f"libpdvkit0 depends on {depends.get('libpdvkit0')!r}")

    control = os.path.join(args.work, "libpdvkit0-control")
    shutil.rmtree(control, ignore_errors=True)
    must(["dpkg-deb", "-e", debs["libpdvkit0"], control], "libpdvkit0 control")
    if os.path.isdir(control):
        def read(name):
            path = os.path.join(control, name)
            return open(path, encoding="utf-8").read().strip() if os.path.exists(path) else None
        if read("shlibs") != f"libpdvkit 0 libpdvkit0 (>= {v})":
            problem(f"libpdvkit0 shlibs: {read('shlibs')!r}")
        if read("triggers") != "activate-noawait ldconfig":
            problem(f"libpdvkit0 triggers: {read('triggers')!r}")
        scripts = [s for s in ("preinst", "postinst", "prerm", "postrm") if read(s) is not None]
        if scripts:
            problem(f"libpdvkit0 has maintainer scripts {scripts}")

    # All three unpacked into one tree, as if installed, and used from there.
    tree = os.path.join(args.work, "debs")
    shutil.rmtree(tree, ignore_errors=True)
    for deb in debs.values():
        must(["dpkg-deb", "-x", deb, tree], f"unpacking {deb}")
    real = os.path.join(tree + lib, f"libpdvkit.so.{v}")
    if os.path.exists(real):
        dump = run(["objdump", "-h", "-p", real]).stdout
        if ".debug_info" in dump:
            problem("the packaged library carries debug information")
        if not re.search(r"SONAME\s+libpdvkit\.so\.0\b", dump):
            problem("the packaged library's SONAME is not libpdvkit.so.0")
        if re.search(r"R(UN)?PATH", dump):
            problem("the packaged library has a search path")
    # Each package's copyright file; the library decides whether the GCC runtime is in them.
    carries_runtime = os.path.exists(real) and carries_cxx_runtime(real)
    for name in debs:
        copyright_path = f"{tree}/usr/share/doc/{name}/copyright"
        if os.path.exists(copyright_path):
            with open(copyright_path, encoding="utf-8") as f:
                check_copyright_file(f"{name} copyright", f.read(), carries_runtime)
        changelog = f"{tree}/usr/share/doc/{name}/changelog.gz"
        if os.path.exists(changelog):
            with gzip.open(changelog, "rt", encoding="utf-8") as f:
                if f"\n -- {maintainer}  " not in f.read():
                    problem(f"{name}: the changelog's entry is not signed by {maintainer!r}")
    env = dict(os.environ, LD_LIBRARY_PATH=tree + lib)
    done = run([f"{tree}/usr/bin/pdvkit", "--version"], env=env)
    if done.stdout.strip() != f"pdvkit {v}":
        problem(f"the packaged pdvkit --version printed {done.stdout.strip()!r} {done.stderr}")
    # The .debs' pdvkit.pc names /usr, as a distribution's does: pkg-config leaves out the
    # system's folders and gives just the library, and the file says where the project lives.
    pc_dir = f"{tree}{lib}/pkgconfig"
    pc = os.path.join(pc_dir, "pdvkit.pc")
    if os.path.exists(pc):
        with open(pc, encoding="utf-8") as f:
            pc_lines = f.read().splitlines()
        if "prefix=/usr" not in pc_lines or not any(l.startswith("URL: https://") for l in pc_lines):
            problem(f"libpdvkit-dev: pdvkit.pc does not name prefix=/usr and a URL: {pc_lines}")
        env_pc = dict(os.environ, PKG_CONFIG_PATH=pc_dir)
        env_pc.pop("PKG_CONFIG_LIBDIR", None)
        flags = run(["pkg-config", "--cflags", "--libs", "pdvkit"], env=env_pc).stdout.split()
        if flags != ["-lpdvkit"]:
            problem(f"libpdvkit-dev: pkg-config --cflags --libs pdvkit gives {flags}")
    checker = os.path.join(ROOT, "tests", "install", "install_check.py")
    for step in ("cmake", "pkgconfig"):
        done = run([sys.executable, checker, step, "--build", tree, "--source", ROOT,
                    "--work", os.path.join(args.work, "consumers"), "--version", v,
                    "--prefix", f"{tree}/usr", "--pc-names-prefix"])
        if done.returncode != 0:
            problem(f"{step} consumer of the unpacked packages:\n{done.stdout}{done.stderr}")
        else:
            print(f"  {done.stdout.strip()}")
    print("Debian packages checked")


# ---- Debian's conventions: Multi-Arch, the symbols file, documentation, manual pages, completion

MULTIARCH_SAME = ("libpdvkit0", "libpdvkit0-dbgsym", "libpdvkit-dev")


def gzip_header_is_plain(path):
    """A gzip file whose header holds no file name and no time (gzip -n): the same input gives
    the same bytes on any machine."""
    with open(path, "rb") as f:
        header = f.read(10)
    flags, mtime = header[3], int.from_bytes(header[4:8], "little")
    return header[:2] == b"\x1f\x8b" and not flags & 0x08 and mtime == 0


def check_debian_conventions(args, arch):
    v = args.version
    tree = os.path.join(args.work, "debs")
    debs = {name: os.path.join(args.dist, f"{name}_{v}_{arch}.deb")
            for name in MULTIARCH_SAME + ("pdvkit-tools",)}
    for name, deb in debs.items():
        if not os.path.exists(deb):
            continue
        want = "same" if name in MULTIARCH_SAME else "no"  # dpkg-deb -f gives the default
        if deb_field(deb, "Multi-Arch") != want:
            problem(f"{name}: Multi-Arch is {deb_field(deb, 'Multi-Arch')!r}, expected {want!r}")
        # What two architectures' packages both install must be the same bytes: nothing under
        # /usr/share may carry a time or a name of the build.
        if name in MULTIARCH_SAME:
            unpacked = os.path.join(args.work, "multiarch", name)
            shutil.rmtree(unpacked, ignore_errors=True)
            os.makedirs(unpacked)
            if must(["dpkg-deb", "-x", deb, unpacked], f"unpacking {deb}").returncode != 0:
                continue
            for f in deb_files(deb):
                if os.path.islink(unpacked + f):
                    continue
                if f.endswith(".gz") and not gzip_header_is_plain(unpacked + f):
                    problem(f"{name}: {f} carries a name or a time (not gzip -n)")
                if f.startswith("/usr/share/") and not f.endswith(".gz"):
                    with open(unpacked + f, "rb") as data:
                        if os.fsencode(ROOT) in data.read():
                            problem(f"{name}: {f} names the build folder")
    control = os.path.join(args.work, "libpdvkit0-control")
    symbols = os.path.join(control, "symbols")
    with open(os.path.join(ROOT, "cmake", "debian", "libpdvkit0.symbols"), encoding="utf-8") as f:
        want_symbols = f.read()
    if not os.path.exists(symbols) or open(symbols, encoding="utf-8").read() != want_symbols:
        problem("libpdvkit0: its symbols file is not cmake/debian/libpdvkit0.symbols")
    # Documentation readable offline: the README as the tree has it.
    for name in ("libpdvkit0", "libpdvkit-dev", "pdvkit-tools"):
        readme = f"{tree}/usr/share/doc/{name}/README.md.gz"
        if os.path.exists(readme):
            with gzip.open(readme, "rb") as f, open(os.path.join(ROOT, "README.md"), "rb") as g:
                if f.read() != g.read():
                    problem(f"{name}: README.md.gz is not README.md")
    # The manual pages and the completion, as installed.
    env = dict(os.environ, LD_LIBRARY_PATH=tree + "/usr/lib/" + run(
        ["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).stdout.strip())
    done = run([sys.executable, os.path.join(ROOT, "tests", "man", "check_man_pages.py"),
                f"{tree}/usr/share/man/man1", f"{tree}/usr/bin/pdvkit"], env=env)
    if done.returncode != 0:
        problem(f"the packaged manual pages:\n{done.stdout}{done.stderr}")
    done = run([sys.executable, os.path.join(ROOT, "tests", "completion", "completion_test.py"),
                f"{tree}/usr/bin/pdvkit", f"{tree}/usr/bin/pinpad-sim",
                f"{tree}/usr/share/bash-completion/completions"], env=env)
    if done.returncode != 0:
        problem(f"the packaged bash completion:\n{done.stdout}{done.stderr}")
    print("Debian conventions checked")


# ---- the debug package: gdb finds the library's symbols through its build id

HOST = r"""
#include <stdio.h>
#include <pdvkit/pdvkit.h>
int main(void) {
  printf("%s\n", Extenso("000.000.000.001.234,56"));
  return 0;
}
"""


def build_id(binary):
    match = re.search(r"Build ID: ([0-9a-f]+)", run(["readelf", "-n", binary]).stdout)
    return match.group(1) if match else None


def check_dbgsym(args, arch):
    v = args.version
    deb = os.path.join(args.dist, f"libpdvkit0-dbgsym_{v}_{arch}.deb")
    if not os.path.exists(deb):
        problem("no libpdvkit0-dbgsym: gdb has no symbols of the library")
        return
    for field, value in [("Package", "libpdvkit0-dbgsym"), ("Section", "debug"),
                         ("Depends", f"libpdvkit0 (= {v})")]:
        if deb_field(deb, field) != value:
            problem(f"libpdvkit0-dbgsym: {field} is {deb_field(deb, field)!r}, expected {value!r}")
    tree = os.path.join(args.work, "debs")
    must(["dpkg-deb", "-x", deb, tree], f"unpacking {deb}")
    lib = tree + "/usr/lib/" + run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).stdout.strip()
    ident = build_id(os.path.join(lib, f"libpdvkit.so.{v}"))
    debug_file = f"/usr/lib/debug/.build-id/{ident[:2]}/{ident[2:]}.debug" if ident else None
    if debug_file is None or deb_files(deb) != {debug_file, "/usr/share/doc/libpdvkit0-dbgsym"}:
        problem(f"libpdvkit0-dbgsym holds {sorted(deb_files(deb))}, expected {debug_file}")
        return
    work = os.path.join(args.work, "gdb")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "host.c"), "w", encoding="utf-8") as f:
        f.write(HOST)
    host = os.path.join(work, "host")
    done = must(["cc", "-g", "-O0", "-I", f"{tree}/usr/include", os.path.join(work, "host.c"),
                 "-L", lib, "-lpdvkit", "-o", host], "the gdb test host")
    if done.returncode != 0:
        return

    def backtrace(debug_dir):
        # A breakpoint in a function of the library's own, which only its debug information
        # names (the stripped library exports the interface alone), and the stack from there:
        # put_group, which Extenso calls for each group of digits (inlined; the debug information
        # still names it).
        return run(["gdb", "-nx", "-batch", "-ex", f"set debug-file-directory {debug_dir}",
                    "-ex", "set breakpoint pending on", "-ex", "break put_group",
                    "-ex", "run", "-ex", "bt", host],
                   env=dict(os.environ, LD_LIBRARY_PATH=lib), stdin=subprocess.DEVNULL).stdout

    with_symbols = backtrace(f"{tree}/usr/lib/debug")
    # put_group first, Extenso and the host's main last, whatever of the library's own lies
    # between them.
    frames = [line for line in with_symbols.splitlines() if re.match(r"#\d+ ", line)]
    want = [r"put_group .*amount_words\.cc:\d+", r"Extenso .*amount_words\.cc:\d+",
            r"main .*host\.c:\d+"]
    if len(frames) < 3 or not all(re.search(w, f)
                                  for w, f in zip(want, [frames[0]] + frames[-2:])):
        problem(f"gdb's backtrace through the library with libpdvkit0-dbgsym:\n{with_symbols}")
    # Without the package the same breakpoint finds nothing: the names came from it.
    without = backtrace(os.path.join(work, "no-debug"))
    if re.search(r"#\d+ .*put_group", without):
        problem(f"gdb names the library's own functions without libpdvkit0-dbgsym:\n{without}")
    print("  gdb: a backtrace through the library, its symbols found by the build id")
    print("debug package checked")


# ---- the Windows kits

def pe_machine(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    offset = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[offset + 4:offset + 6], "little")


def check_kit_license(top, kit, readme):
    """LICENSE.txt: LICENSE first, then the licence of each runtime the DLL carries; README.txt
    names the licences and the maintainer."""
    text, _, _ = tree_license()
    with open(os.path.join(kit, "LICENSE.txt"), "rb") as f:
        license_txt = f.read()
    if b"\n" in license_txt.replace(b"\r\n", b""):
        problem(f"{top}.zip: LICENSE.txt has bare line ends")
    license_txt = license_txt.decode("utf-8").replace("\r\n", "\n")
    readme = readme.decode("utf-8").replace("\r\n", "\n")
    if not license_txt.startswith(text):
        problem(f"{top}.zip: LICENSE.txt does not start with the text of LICENSE")
    if "SPDX-License-Identifier: MIT" not in readme:
        problem(f"{top}.zip: README.txt does not give pdvkit's licence as MIT")
    if f"Maintainer: {tree_maintainer()}" not in readme:
        problem(f"{top}.zip: README.txt does not name the maintainer {tree_maintainer()!r}")
    mingw = {"win32": "i686-w64-mingw32", "win64": "x86_64-w64-mingw32"}[top.rsplit("-", 1)[1]]
    carries_runtime = carries_cxx_runtime(os.path.join(kit, "bin", "pdvkit.dll"),
                                          f"{mingw}-objdump")
    # The exception's own title and its grant, as the FSF publishes it.
    exception = ("GCC RUNTIME LIBRARY EXCEPTION" in license_txt and "Version 3.1, 31 March 2009" in
                 license_txt and "1. Grant of Additional Permission." in license_txt)
    for where, names in (("LICENSE.txt", GCC_RUNTIME in license_txt and exception),
                         ("README.txt", GCC_RUNTIME in readme)):
        if names != carries_runtime:
            problem(f"{top}.zip: {where} names the GCC runtime's licence and exception: {names}; "
                    f"the DLL carries the runtime: {carries_runtime}")


KIT_BINDINGS = ["bindings/README.md", "bindings/pascal/pdvkit.pas", "bindings/csharp/Pdvkit.cs"]
# The binding sources that libpdvkit-dev carries, under /usr/share/libpdvkit-dev/ (as in bindings/).
DEV_BINDINGS = ["pascal/pdvkit.pas", "csharp/Pdvkit.cs", "csharp/Pdvkit.dll.config"]


def check_kit_exe(args, arch, kit, wine_prefix, sim):
    """The kit's pdvkit.exe, from inside the unzipped tree: its version, and one exchange with the
    virtual pad, mapped as COM7 in the prefix. The working folder is another, and Wine's path
    holds no pdvkit.dll, so the exe can only load the one beside it."""
    exe = os.path.join(kit, "bin", "pdvkit.exe")
    wine_run = os.path.join(WIN32_TESTS, "wine-run.sh")
    env = dict(os.environ, WINEPATH="")
    elsewhere = os.path.join(args.work, f"{arch}-elsewhere")
    os.makedirs(elsewhere, exist_ok=True)
    done = run([wine_run, "--arch=win64", wine_prefix, exe, "--version"], cwd=elsewhere, env=env)
    if done.returncode != 0 or done.stdout.strip() != f"pdvkit {args.version}":
        problem(f"{arch}: bin/pdvkit.exe --version ended with {done.returncode}: "
                f"{done.stdout!r} {done.stderr!r}")
    else:
        print(f"  {arch}: bin/pdvkit.exe --version gives {done.stdout.strip()}")
    if not os.path.exists(sim):
        problem(f"{arch}: no pinpad-sim at {sim} for the exe's exchange")
        return
    link = os.path.join(wine_prefix, "dosdevices", "com7")
    # Under the pad: COM7 of the prefix made the pad's pseudo-terminal, then the exchange.
    script = ('rm -f "$1" && ln -s "$PDVKIT_COM7" "$1" && shift && exec "$@"')
    done = run([sim, "--port", "7", "--reply", "A1=OK", "--", "sh", "-c", script, "sh", link,
                wine_run, "--arch=win64", wine_prefix, exe, "pinpad", "--port", "7", "A1"],
               cwd=elsewhere, env=env)
    lines = [line.rstrip("\r") for line in done.stdout.splitlines()]
    want = ["pad: COM7 = \\\\.\\COM7", "status: ppOk (0x0000)", "answer: OK", "length: 2"]
    if done.returncode != 0 or lines != want:
        problem(f"{arch}: bin/pdvkit.exe pinpad --port 7 A1 ended with {done.returncode}: "
                f"{lines!r}, expected {want!r}\n{done.stderr}")
    else:
        print(f"  {arch}: bin/pdvkit.exe exchanged A1 with the virtual pad on COM7")
    if os.path.lexists(link):
        os.remove(link)


def check_zip(args, arch, wine_prefix, sim):
    v = args.version
    bits, machine, mingw, target = {
        "win32": (32, "i386", "i686-w64-mingw32", "i686-pc-windows-msvc"),
        "win64": (64, "x86-64", "x86_64-w64-mingw32", "x86_64-pc-windows-msvc")}[arch]
    top = f"pdvkit-{v}-{arch}"
    path = os.path.join(args.dist, f"{top}.zip")
    if not os.path.exists(path):
        return
    with zipfile.ZipFile(path) as z:
        names = {n for n in z.namelist() if not n.endswith("/")}
        unpacked = os.path.join(args.work, arch)
        shutil.rmtree(unpacked, ignore_errors=True)
        z.extractall(unpacked)
    want = {f"{top}/README.txt", f"{top}/LICENSE.txt", f"{top}/pinpad.txt", f"{top}/bin/pdvkit.dll",
            f"{top}/bin/pdvkit.exe", f"{top}/lib/pdvkit.lib",
            f"{top}/lib/libpdvkit.dll.a", f"{top}/lib/pdvkit.def"} | \
        {f"{top}/include/pdvkit/{h}" for h in headers()} | {f"{top}/{b}" for b in KIT_BINDINGS}
    if names != want:
        problem(f"{top}.zip: lacks {sorted(want - names)}, has also {sorted(names - want)}")
        return
    kit = os.path.join(unpacked, top)
    for h in headers():
        with open(os.path.join(kit, "include", "pdvkit", h), "rb") as a, \
                open(os.path.join(ROOT, "include", "pdvkit", h), "rb") as b:
            if a.read() != b.read():
                problem(f"{top}.zip: include/pdvkit/{h} differs from the tree's")
    for b in KIT_BINDINGS:
        with open(os.path.join(kit, b), "rb") as a, open(os.path.join(ROOT, b), "rb") as c:
            if a.read() != c.read():
                problem(f"{top}.zip: {b} differs from the tree's")
    with open(os.path.join(kit, "README.txt"), "rb") as f:
        readme = f.read()
    if f"pdvkit {v} for {bits}-bit Windows".encode() not in readme:
        problem(f"{top}.zip: README.txt does not name the kit")
    # A support engineer at the till finds the trace reader and the faults' table in the kit.
    for wanted in (b"pdvkit.exe trace ", b"--html", b"pinpad.txt"):
        if wanted not in readme:
            problem(f"{top}.zip: README.txt does not mention {wanted.decode()}")
    with open(os.path.join(kit, "pinpad.txt"), "rb") as f, \
            open(os.path.join(ROOT, "docs", "pinpad.md"), "rb") as g:
        if f.read() != g.read().replace(b"\n", b"\r\n"):
            problem(f"{top}.zip: pinpad.txt is not docs/pinpad.md with CRLF line ends")
    for text in ("README.txt", "LICENSE.txt", "pinpad.txt"):
        with open(os.path.join(kit, text), "rb") as f:
            if b"\n" in f.read().replace(b"\r\n", b""):
                problem(f"{top}.zip: {text} has bare line ends")
    check_kit_license(top, kit, readme)

    dll = os.path.join(kit, "bin", "pdvkit.dll")
    lib = os.path.join(kit, "lib")
    want_machine = {"i386": 0x14C, "x86-64": 0x8664}[machine]
    exe = os.path.join(kit, "bin", "pdvkit.exe")
    for binary in (dll, exe):
        if pe_machine(binary) != want_machine:
            problem(f"{top}: {os.path.basename(binary)} is for machine {pe_machine(binary):#x}")
    objdump = f"{mingw}-objdump"
    checks = [
        ["check_debug_link.py", dll, os.path.join(args.dist, f"pdvkit-{v}-{arch}.dll.debug"),
         "--objdump", objdump],
        [os.path.join(ROOT, "tests", "exports", "check_exports.py"), args.exports_list, dll,
         "--format", "pe", "--tool", objdump, "--cxxfilt", "c++filt"],
        ["check_import_library.py", os.path.join(lib, "pdvkit.lib"), "--def",
         os.path.join(lib, "pdvkit.def"), "--machine", machine, "--readobj", "llvm-readobj"],
        ["check_debug_link.py", exe, os.path.join(args.dist, f"pdvkit-{v}-{arch}.exe.debug"),
         "--objdump", objdump],
    ]
    exe_xp = []
    if bits == 32:
        exe_xp = ["--allowed", os.path.join(WIN32_TESTS, "xp_imports.txt"), "--allowed",
                  os.path.join(WIN32_TESTS, "exe_xp_imports.txt"), "--max-subsystem", "5.1"]
    checks.append(["check_imports.py", exe, "--tool", objdump, "--own-dll", "pdvkit.dll", *exe_xp])
    if bits == 32:
        checks.append(["check_imports.py", dll, "--tool", objdump, "--forbid", "TerminateThread",
                       "--allowed", os.path.join(WIN32_TESTS, "xp_imports.txt"),
                       "--max-subsystem", "5.1"])
    for check in checks:
        script = check[0] if os.path.isabs(check[0]) else os.path.join(WIN32_TESTS, check[0])
        done = must([sys.executable, script, *check[1:]], f"{top}: {os.path.basename(script)}")
        if done.returncode == 0:
            print(f"  {arch}: {done.stdout.strip().splitlines()[-1]}")

    # Two hosts, one through each import library, run against the zip's DLL.
    hosts = os.path.join(args.work, f"{arch}-hosts")
    os.makedirs(hosts, exist_ok=True)
    shutil.copy(dll, hosts)
    gnu_host = os.path.join(hosts, "gnu_host.exe")
    must([f"{mingw}-gcc-win32", "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror",
          "-I", os.path.join(kit, "include"), os.path.join(ROOT, "examples", "c", "pdvkit_example.c"),
          "-o", gnu_host, "-L", lib, "-lpdvkit", "-static-libgcc"], f"{top}: GNU host build")
    msvc_host = os.path.join(hosts, "msvc_host.exe")
    obj = os.path.join(hosts, "msvc_host.obj")
    must(["clang", f"--target={target}", "-ffreestanding", "-O1", "-Wall", "-Wextra", "-Werror",
          f'-DPDVKIT_EXPECTED_VERSION="{v}"', "-I", os.path.join(kit, "include"), "-c",
          os.path.join(WIN32_TESTS, "msvc_host.c"), "-o", obj], f"{top}: COFF host compile")
    must(["lld-link", "/nologo", "/entry:host_start", "/subsystem:console", "/nodefaultlib",
          "/safeseh:no", f"/out:{msvc_host}", obj, os.path.join(lib, "pdvkit.lib"),
          f"/usr/{mingw}/lib/libkernel32.a"], f"{top}: COFF host link")
    wine_run = os.path.join(WIN32_TESTS, "wine-run.sh")
    for host in (gnu_host, msvc_host):
        if not os.path.exists(host):
            continue
        done = run([wine_run, "--arch=win64", wine_prefix, host])
        if done.returncode != 0 or WORDS not in done.stdout:
            problem(f"{top}: {os.path.basename(host)} under Wine ended with {done.returncode}:\n"
                    f"{done.stdout}{done.stderr}")
        else:
            print(f"  {arch}: {os.path.basename(host)} ran against the zip's DLL")
    check_kit_exe(args, arch, kit, wine_prefix, sim)


# ---- the wheel

PORTABLE_GLIBC = "2.34"  # the floor the portable library keeps (src/exports/portable.cmake)


def wheel_tag(dist, version):
    """The platform tag of the one Linux wheel in DIST, or a placeholder that names none."""
    wheels = glob.glob(os.path.join(dist, f"pdvkit-{version}-py3-none-*linux*.whl"))
    if len(wheels) != 1:
        return "manylinux_2_NN_x86_64"
    return os.path.basename(wheels[0])[len(f"pdvkit-{version}-py3-none-"):-len(".whl")]


def other_pythons():
    """pyenv's Pythons of 3.8 and later: the wheel is also installed for each of them."""
    root = pathlib.Path(os.environ.get("PYENV_ROOT", pathlib.Path.home() / ".pyenv")) / "versions"
    found = []
    for folder in sorted(root.glob("3.*")) if root.is_dir() else []:
        match = re.fullmatch(r"3\.(\d+)\.\d+", folder.name)
        if match and int(match.group(1)) >= 8 and (folder / "bin" / "python3").exists():
            found.append(str(folder / "bin" / "python3"))
    return found


def check_wheel_library(args, tag, bundled, carries, names, metadata):
    """The portable library in the wheel: what it needs and exports, its floor against the tag,
    and the GCC runtime's licence beside it exactly when it carries that runtime."""
    v = args.version
    done = must([sys.executable, os.path.join(ROOT, "tests", "portable", "check_portable.py"),
                 bundled, "--exports-list", args.exports_list, "--highest-glibc",
                 PORTABLE_GLIBC], "the wheel's library")
    if done.returncode == 0:
        print(f"  wheel: {done.stdout.strip()}")
    floor = run([sys.executable, os.path.join(ROOT, "scripts", "glibc-floor"), "--tag",
                 bundled]).stdout.strip()
    if floor != tag:
        problem(f"the wheel is tagged {tag}, its library needs {floor}")
    runtime_license = f"pdvkit-{v}.dist-info/RUNTIME-LICENSE"
    header = metadata.split("\n\n", 1)[0].splitlines()
    if carries != (runtime_license in names) or \
            carries != ("License-File: RUNTIME-LICENSE" in header):
        problem(f"the wheel's library carries the GCC runtime: {carries}; the wheel has "
                f"{runtime_license}: {runtime_license in names}")


def check_wheel(args, tag, sim):
    v = args.version
    path = os.path.join(args.dist, f"pdvkit-{v}-py3-none-{tag}.whl")
    if not os.path.exists(path):
        return
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        metadata = z.read(f"pdvkit-{v}.dist-info/METADATA").decode()
        license_name = f"pdvkit-{v}.dist-info/LICENSE"
        wheel_license = z.read(license_name).decode() if license_name in names else None
    if "pdvkit/libpdvkit.so.0" not in names or "pdvkit/__init__.py" not in names:
        problem(f"the wheel holds {sorted(names)}")
    if not re.fullmatch(r"manylinux_2_\d+_x86_64", tag):
        problem(f"the wheel's platform tag {tag} is not manylinux_2_NN_x86_64")
    if f"\nVersion: {v}\n" not in metadata:
        problem("the wheel's METADATA does not carry the version")
    if wheel_license != tree_license()[0]:
        problem(f"the wheel's {license_name} is missing or not the text of LICENSE")
    name, address = re.fullmatch(r"(.+?) <(.+)>", tree_maintainer()).groups()
    header = metadata.split("\n\n", 1)[0].splitlines()
    for line in ("License: MIT", "Classifier: License :: OSI Approved :: MIT License",
                 "License-File: LICENSE", f"Maintainer: {name}", f"Maintainer-email: {address}"):
        if line not in header:
            problem(f"the wheel's METADATA lacks {line!r}")
    target = os.path.join(args.work, "wheel")
    shutil.rmtree(target, ignore_errors=True)
    must([sys.executable, "-m", "pip", "install", "--no-deps", "--no-index", "--target", target,
          path], "pip install of the wheel")
    bundled = os.path.join(target, "pdvkit", "libpdvkit.so.0")
    if os.path.exists(bundled) and ".debug_info" in run(["objdump", "-h", bundled]).stdout:
        problem("the wheel's library carries debug information")
    carries = os.path.exists(bundled) and carries_cxx_runtime(bundled)
    if os.path.exists(bundled) and carries != (GCC_RUNTIME in metadata):
        problem("the wheel's METADATA names the GCC runtime's licence, or its library carries "
                "that runtime, but not both")
    if os.path.exists(bundled):
        check_wheel_library(args, tag, bundled, carries, names, metadata)
    program = (
        "import os, sys, pdvkit\n"
        "lib = os.path.realpath(pdvkit.library_path())\n"
        "assert lib.startswith(os.path.realpath(sys.argv[1])), lib\n"
        "assert pdvkit.library_version() == sys.argv[2], pdvkit.library_version()\n"
        "print(pdvkit.extenso('1234,56'))\n"
        "with pdvkit.PinPad(5) as pad:\n"
        "    print('pad', pad.command('A1', timeout_ms=2000))\n")
    env = {k: val for k, val in os.environ.items()
           if k not in ("PDVKIT_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    # Debian's Python with the wheel in a folder; each other Python in a fresh venv of its own.
    installs = [("Debian's Python", sys.executable, target, dict(env, PYTHONPATH=target))]
    for python in other_pythons():
        venv = os.path.join(args.work, "wheel-venv-" + os.path.basename(
            os.path.dirname(os.path.dirname(python))))
        shutil.rmtree(venv, ignore_errors=True)
        if must([python, "-m", "venv", venv], f"a venv of {python}", env=env).returncode != 0:
            continue
        interpreter = os.path.join(venv, "bin", "python")
        if must([interpreter, "-m", "pip", "install", "--no-deps", "--no-index", path],
                f"pip install of the wheel for {python}", env=env).returncode == 0:
            installs.append((python, interpreter, venv, env))
    for what, interpreter, place, install_env in installs:
        done = run([sim, "--port", "5", "--reply", "A1=OK", "--", interpreter, "-c", program,
                    place, v], env=install_env, cwd=args.work)
        if done.returncode != 0 or WORDS not in done.stdout or "pad OK" not in done.stdout:
            problem(f"the installed wheel for {what}: status {done.returncode}\n"
                    f"{done.stdout}{done.stderr}")
        else:
            print(f"  wheel: installed for {what}, loads its own library, exchanges with a pad")
    print("wheel checked")


# ---- the portable tarball

def tarball_name(dist, version):
    """The file name of the one portable tarball in DIST, or a placeholder that names none."""
    found = glob.glob(os.path.join(dist, f"pdvkit-{version}-linux-glibc*-x86_64.tar.gz"))
    if len(found) != 1:
        return f"pdvkit-{version}-linux-glibc2.NN-x86_64.tar.gz"
    return os.path.basename(found[0])


def check_tarball(args, name, sim):
    v = args.version
    major = v.split(".")[0]
    path = os.path.join(args.dist, name)
    if not os.path.exists(path):
        return
    top = name[:-len(".tar.gz")]
    named_floor = re.fullmatch(rf"pdvkit-{re.escape(v)}-linux-glibc(\d+\.\d+)-x86_64", top)
    unpacked = os.path.join(args.work, "tarball")
    shutil.rmtree(unpacked, ignore_errors=True)
    os.makedirs(unpacked)
    safe = True
    with tarfile.open(path) as tar:
        members = tar.getmembers()
        for member in members:
            if member.name != top and not member.name.startswith(top + "/"):
                safe = False
                problem(f"{name}: {member.name} is outside the folder {top}")
            if (member.uid, member.gid) != (0, 0) or member.isdev() or \
                    (member.issym() and "/" in member.linkname):
                safe = False
                problem(f"{name}: {member.name} is owned by {member.uid}:{member.gid} or is "
                        "a device or a link out of its folder")
        if not safe:
            return
        tar.extractall(unpacked)  # the members were checked above
    lib = "lib/libpdvkit.so"
    want = {"README.txt", "LICENSE.txt", lib, f"{lib}.{major}", f"{lib}.{v}",
            "lib/pkgconfig/pdvkit.pc", "lib/cmake/pdvkit/pdvkitConfig.cmake",
            "lib/cmake/pdvkit/pdvkitConfigVersion.cmake", "lib/cmake/pdvkit/pdvkitTargets.cmake"}
    want |= {f"include/pdvkit/{h}" for h in headers()}
    want |= {"bin/pdvkit", "bin/pinpad-sim"}
    want |= {f"share/man/man1/{page}" for page in tool_pages(args.work)}
    want |= set(TARBALL_DOCS)
    have = {m.name[len(top) + 1:] for m in members if not m.isdir()}
    configs = {f for f in have if re.fullmatch(r"lib/cmake/pdvkit/pdvkitTargets-[a-z]+\.cmake", f)}
    if have - configs != want or len(configs) != 1:
        problem(f"{name}: lacks {sorted(want - have)}, has also {sorted(have - want - configs)}")
    tree = os.path.join(unpacked, top)
    for link, target in ((lib, f"libpdvkit.so.{major}"), (f"{lib}.{major}", f"libpdvkit.so.{v}")):
        if not os.path.islink(os.path.join(tree, link)) or \
                os.readlink(os.path.join(tree, link)) != target:
            problem(f"{name}: {link} is not a link to {target}")
    for h in headers():
        copy = os.path.join(tree, "include", "pdvkit", h)
        if os.path.exists(copy) and open(copy, "rb").read() != \
                open(os.path.join(ROOT, "include", "pdvkit", h), "rb").read():
            problem(f"{name}: include/pdvkit/{h} differs from the tree's")
    for inside, source in TARBALL_DOCS.items():
        copy = os.path.join(tree, inside)
        if os.path.exists(copy) and open(copy, "rb").read() != \
                open(os.path.join(ROOT, source), "rb").read():
            problem(f"{name}: {inside} is not the tree's {source}")
    real = os.path.join(tree, f"{lib}.{v}")
    if not os.path.isfile(real):
        return
    dump = run(["objdump", "-h", "-p", real]).stdout
    if ".debug_info" in dump or not re.search(rf"SONAME\s+libpdvkit\.so\.{major}\b", dump) or \
            re.search(r"R(UN)?PATH", dump):
        problem(f"{name}: the library carries debug information, a search path or another SONAME")
    done = must([sys.executable, os.path.join(ROOT, "tests", "portable", "check_portable.py"),
                 real, "--exports-list", args.exports_list, "--highest-glibc", PORTABLE_GLIBC],
                f"{name}: the library")
    if done.returncode == 0:
        print(f"  tarball: {done.stdout.strip()}")
    floor = run([sys.executable, os.path.join(ROOT, "scripts", "glibc-floor"), real]).stdout.strip()
    with open(os.path.join(tree, "README.txt"), encoding="utf-8") as f:
        readme = f.read()
    with open(os.path.join(tree, "LICENSE.txt"), encoding="utf-8") as f:
        license_txt = f.read()
    if not named_floor or named_floor.group(1) != floor or f"glibc {floor} or later" not in readme:
        problem(f"{name}: the library needs glibc {floor}; the name or README.txt says otherwise")
    carries = carries_cxx_runtime(real)
    exception = "GCC RUNTIME LIBRARY EXCEPTION" in license_txt and \
        "1. Grant of Additional Permission." in license_txt
    if not license_txt.startswith(tree_license()[0]):
        problem(f"{name}: LICENSE.txt does not start with the text of LICENSE")
    if "SPDX-License-Identifier: MIT" not in readme or \
            f"Maintainer: {tree_maintainer()}" not in readme:
        problem(f"{name}: README.txt does not give the MIT licence and the maintainer")
    if carries != (GCC_RUNTIME in license_txt and exception) or carries != (GCC_RUNTIME in readme):
        problem(f"{name}: the library carries the GCC runtime: {carries}; LICENSE.txt and "
                "README.txt do not both say so")
    # Moved from where it was unpacked, and built against from outside.
    moved = os.path.join(args.work, "tarball-moved")
    shutil.rmtree(moved, ignore_errors=True)
    os.rename(tree, moved)
    checker = os.path.join(ROOT, "tests", "install", "install_check.py")
    for step in ("cmake", "pkgconfig"):
        done = run([sys.executable, checker, step, "--build", moved, "--source", ROOT,
                    "--work", os.path.join(args.work, "tarball-consumers"), "--version", v,
                    "--prefix", moved, "--sim", sim])
        if done.returncode != 0:
            problem(f"{step} consumer of the unpacked tarball:\n{done.stdout}{done.stderr}")
        else:
            print(f"  tarball: {done.stdout.strip()}")
    check_tarball_tools(args, moved, os.path.join(moved, f"{lib}.{v}"))
    print("portable tarball checked")


# The documents of the portable tarball, in its folder, and the tree's files they are.
TARBALL_DOCS = {"share/doc/pdvkit/pinpad.md": "docs/pinpad.md",
                "share/doc/pdvkit/trace-timeline.png": "docs/trace-timeline.png"}


def tool_pages(work):
    """The manual pages of the tools, as the pdvkit-tools package has them (check_debs and
    check_debian_conventions check that set)."""
    man1 = os.path.join(work, "debs", "usr", "share", "man", "man1")
    return sorted(os.listdir(man1)) if os.path.isdir(man1) else []


def check_tarball_tools(args, tree, library):
    """bin/pdvkit and bin/pinpad-sim of the unpacked, moved tarball: linked as its library is (the
    C++ runtime inside, nothing of the system but libc, libm and the loader, the same glibc
    floor), the CLI loading the tree's own library through a path relative to itself; run from
    there with nothing of pdvkit in the environment: the version, an exchange with the tree's
    virtual pad with its line trace, the trace read back, the port list; and their manual pages,
    the .deb's but for where they say the pad's document is, checked against the tree's CLI."""
    v = args.version
    cli, sim = os.path.join(tree, "bin", "pdvkit"), os.path.join(tree, "bin", "pinpad-sim")
    floor = tuple(int(n) for n in PORTABLE_GLIBC.split("."))
    for program, needs_library, runpath in ((cli, True, "$ORIGIN/../lib"), (sim, False, None)):
        name = os.path.relpath(program, tree)
        if not os.path.isfile(program):
            return
        dump = run(["objdump", "-h", "-p", program]).stdout
        needed = set(re.findall(r"NEEDED\s+(\S+)", dump))
        allowed = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}
        if needs_library:
            allowed.add("libpdvkit.so.0")
        if not needed <= allowed or needs_library != ("libpdvkit.so.0" in needed):
            problem(f"tarball: {name} loads {sorted(needed)}")
        found = re.findall(r"R(?:UN)?PATH\s+(\S+)", dump)
        if found != ([runpath] if runpath else []):
            problem(f"tarball: {name} has the search path {found}, expected {runpath}")
        if ".debug_info" in dump or not carries_cxx_runtime(program):
            problem(f"tarball: {name} carries debug information or loads the C++ runtime")
        text = run([sys.executable, os.path.join(ROOT, "scripts", "glibc-floor"),
                    program]).stdout.strip()
        if not re.fullmatch(r"\d+\.\d+", text) or tuple(int(n) for n in text.split(".")) > floor:
            problem(f"tarball: {name} needs glibc {text}, newer than {PORTABLE_GLIBC}")
    env = {k: val for k, val in os.environ.items() if not k.startswith("PDVKIT_")
           and k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
    resolved = run(["ldd", cli], env=env).stdout
    match = re.search(r"libpdvkit\.so\.0 => (\S+)", resolved)
    if not match or os.path.realpath(match.group(1)) != os.path.realpath(library):
        problem(f"tarball: bin/pdvkit does not load the tree's library:\n{resolved}")
    done = run([cli, "--version"], env=env, cwd=args.work)
    if done.stdout.strip() != f"pdvkit {v}":
        problem(f"tarball: bin/pdvkit --version printed {done.stdout!r} {done.stderr}")
    trace = os.path.join(args.work, "tarball-tools.trace")
    if os.path.exists(trace):
        os.remove(trace)
    done = run([sim, "--port", "5", "--reply", "A1=OK", "--", cli, "pinpad", "--port", "5",
                "A1"], env=dict(env, PDVKIT_TRACE=trace), cwd=args.work)
    lines = done.stdout.splitlines()
    if done.returncode != 0 or lines[1:] != ["status: ppOk (0x0000)", "answer: OK", "length: 2"]:
        problem(f"tarball: bin/pinpad-sim and bin/pdvkit pinpad ended with {done.returncode}: "
                f"{lines}\n{done.stderr}")
    done = run([cli, "trace", "--json", trace], env=env, cwd=args.work)
    if done.returncode != 0 or '"ppOk"' not in done.stdout:
        problem(f"tarball: bin/pdvkit trace of the exchange's trace ended with {done.returncode}:"
                f"\n{done.stdout}{done.stderr}")
    done = run([cli, "ports", "--json"], env=env, cwd=args.work)
    if done.returncode != 0 or not done.stdout.lstrip().startswith("["):
        problem(f"tarball: bin/pdvkit ports --json ended with {done.returncode}: {done.stdout!r}")
    man1 = os.path.join(tree, "share", "man", "man1")
    deb_man1 = os.path.join(args.work, "debs", "usr", "share", "man", "man1")
    for page in tool_pages(args.work):
        if not os.path.isfile(os.path.join(man1, page)):
            continue  # check_tarball names it among the files the tarball lacks
        check_tarball_page(tree, page, os.path.join(man1, page), os.path.join(deb_man1, page))
    done = run([sys.executable, os.path.join(ROOT, "tests", "man", "check_man_pages.py"), man1,
                cli], env=env)
    if done.returncode != 0:
        problem(f"tarball: the manual pages against bin/pdvkit:\n{done.stdout}{done.stderr}")
    else:
        print("  tarball: bin/pdvkit and bin/pinpad-sim run from the moved tree, with their pages")


def check_tarball_page(tree, page, path, deb_path):
    """A manual page of the tarball is the pdvkit-tools package's page, but that a document the
    package's SEE ALSO names in /usr/share/doc is named by its path in the tarball's folder, and
    that file is there."""
    with gzip.open(path, "rt", encoding="utf-8") as f:
        text = f.read()
    with gzip.open(deb_path, "rt", encoding="utf-8") as f:
        deb_text = f.read()
    heading = '\n.SH "SEE ALSO"\n'
    body, _, see_also = text.partition(heading)
    deb_body, _, deb_see_also = deb_text.partition(heading)
    if body != deb_body or (see_also == "") != (deb_see_also == ""):
        problem(f"tarball: share/man/man1/{page} is not the pdvkit-tools package's page")
    deb_documents = re.findall(r"/usr/share/doc/\S+", deb_see_also)
    documents = [d.rstrip(".,") for d in re.findall(r"\bshare/doc/\S+", see_also)]
    if not deb_documents:
        if see_also != deb_see_also:
            problem(f"tarball: share/man/man1/{page}'s SEE ALSO is not the package's")
        return
    if "/usr/" in see_also or len(documents) != len(deb_documents):
        problem(f"tarball: share/man/man1/{page} names {deb_documents} as {documents}, not by "
                "their paths in the tarball's folder")
    for document in documents:
        if not os.path.isfile(os.path.join(tree, document)):
            problem(f"tarball: share/man/man1/{page} names {document}, which the tarball lacks")


# ---- the Java binding's Maven release

JAVA_CLASSES = {"Pdvkit", "PinPad", "PortInfo", "OpenReason", "PinPadException",
                "PinPadOpenException", "Documents", "DocumentException"}
JNA_JAR = "/usr/share/java/jna.jar"
DEBIAN_MAVEN_REPO = "/usr/share/maven-repo"
# The plugins of the consumer's build, at the versions Debian 12's packages put in
# /usr/share/maven-repo (scripts/install-deps --package installs them).
MAVEN_PLUGINS = {"maven-resources-plugin": "3.3.0", "maven-compiler-plugin": "3.10.1"}
MAVEN_INSTALL = "org.apache.maven.plugins:maven-install-plugin:3.1.0:install-file"


def java_package():
    """The binding's Java package, as bindings/java/java-package reads it from the pom."""
    return must(["sh", os.path.join(ROOT, "bindings", "java", "java-package")],
                "bindings/java/java-package").stdout.strip()


def java_release_names(version):
    return [f"pdvkit-{version}.jar", f"pdvkit-{version}.pom", f"pdvkit-{version}-sources.jar",
            f"pdvkit-{version}-javadoc.jar"]


def pom_coordinate(text):
    """The groupId, artifactId and version of a pom: the project's own, not its dependencies'."""
    root = ET.fromstring(text)
    ns = {"m": "http://maven.apache.org/POM/4.0.0"}
    return tuple(root.findtext(f"m:{field}", namespaces=ns) for field in
                 ("groupId", "artifactId", "version"))


def jar_check_program(folder, package):
    """A program that uses the binding as a till does and says which library file it mapped."""
    program = os.path.join(folder, "JarCheck.java")
    with open(program, "w", encoding="utf-8") as f:
        f.write("import java.nio.file.*;\n"
                "import java.time.Duration;\n"
                "public class JarCheck {\n"
                "  public static void main(String[] args) throws Exception {\n"
                f"    System.out.println({package}.Pdvkit.version());\n"
                f"    System.out.println({package}.Pdvkit.extenso(\"1234,56\"));\n"
                f"    try ({package}.PinPad pad = {package}.PinPad.open(5)) {{\n"
                "      System.out.println(\"pad \" + pad.command(\"A1\", Duration.ofSeconds(2)));\n"
                "    }\n"
                "    for (String line : Files.readAllLines(Paths.get(\"/proc/self/maps\")))\n"
                "      if (line.contains(\"libpdvkit\"))\n"
                "        System.out.println(\"mapped \" + line.substring(line.indexOf('/')));\n"
                "  }\n"
                "}\n")
    return program


def mapped_library(stdout):
    """The one libpdvkit file a check program mapped (its "mapped" lines), or None."""
    files = {line[len("mapped "):] for line in stdout.splitlines() if line.startswith("mapped ")}
    return files.pop() if len(files) == 1 else None


def run_jar_check(args, what, classpath, work, sim, want_library, java_options=()):
    """Compiles JarCheck against CLASSPATH (unless WORK has it already) and runs it with a pad;
    it must give the version, the words and the answer, and have mapped WANT_LIBRARY."""
    if not os.path.exists(os.path.join(work, "JarCheck.class")):
        program = jar_check_program(work, java_package())
        if must(["javac", "--release", "8", "-cp", classpath, "-d", work, program],
                f"javac of {what}'s check").returncode != 0:
            return
    env = {k: val for k, val in os.environ.items()
           if k not in ("PDVKIT_LIBRARY", "LD_LIBRARY_PATH")}
    if java_options == ():
        env["LD_LIBRARY_PATH"] = os.path.dirname(want_library)
    done = run([sim, "--port", "5", "--reply", "A1=OK", "--", "java", *java_options,
                "-cp", f"{classpath}:{work}", "JarCheck"], env=env, cwd=work)
    mapped = mapped_library(done.stdout)
    if (done.returncode != 0 or args.version not in done.stdout or WORDS not in done.stdout
            or "pad OK" not in done.stdout or mapped is None
            or os.path.realpath(mapped) != os.path.realpath(want_library)):
        problem(f"{what}: status {done.returncode}, mapped {mapped}, expected {want_library}\n"
                f"{done.stdout}{done.stderr}")
    else:
        print(f"  {what}: loads {os.path.basename(os.path.realpath(want_library))}, "
              "exchanges with a pad")


def maven(args, what, work, repositories, command, cwd):
    """Runs Maven offline with a fresh local repository in WORK: file:// REPOSITORIES are the
    only ones it may read (Maven's offline mode, with the file protocol let through)."""
    settings = os.path.join(work, "settings.xml")
    listed = "".join(f"<repository><id>r{i}</id><url>file://{r}</url></repository>"
                     for i, r in enumerate(repositories))
    plugins = listed.replace("repository>", "pluginRepository>")
    with open(settings, "w", encoding="utf-8") as f:
        f.write(f"<settings><localRepository>{work}/repository</localRepository>"
                "<offline>true</offline><profiles><profile><id>local</id>"
                f"<repositories>{listed}</repositories>"
                f"<pluginRepositories>{plugins}</pluginRepositories></profile></profiles>"
                "<activeProfiles><activeProfile>local</activeProfile></activeProfiles></settings>")
    return must(["mvn", "-B", "-q", "-o", "-s", settings, "-Daether.offline.protocols=file",
                 *command], what, cwd=cwd)


def maven_consumer(args, what, work, repositories, sim, library, install=None):
    """A Maven project that depends on io.github.pdvkit:pdvkit, compiled offline in WORK against
    a fresh local repository (INSTALL: install-file arguments that put the release there first),
    then run from the paths that repository holds."""
    shutil.rmtree(work, ignore_errors=True)
    source = os.path.join(work, "consumer", "src", "main", "java")
    os.makedirs(source)
    package = java_package()
    plugins = "".join(f"<plugin><groupId>org.apache.maven.plugins</groupId><artifactId>{name}"
                      f"</artifactId><version>{version}</version></plugin>"
                      for name, version in MAVEN_PLUGINS.items())
    with open(os.path.join(work, "consumer", "pom.xml"), "w", encoding="utf-8") as f:
        f.write('<project xmlns="http://maven.apache.org/POM/4.0.0"><modelVersion>4.0.0'
                "</modelVersion><groupId>example.till</groupId><artifactId>till</artifactId>"
                "<version>1</version><properties><project.build.sourceEncoding>UTF-8"
                "</project.build.sourceEncoding><maven.compiler.release>8"
                "</maven.compiler.release></properties><dependencies><dependency>"
                f"<groupId>{package}</groupId><artifactId>pdvkit</artifactId>"
                f"<version>{args.version}</version></dependency></dependencies>"
                f"<build><plugins>{plugins}</plugins></build></project>")
    jar_check_program(source, package)
    if install and maven(args, f"{what}: mvn install:install-file", work, repositories,
                         [MAVEN_INSTALL, *install], work).returncode != 0:
        return None
    consumer = os.path.join(work, "consumer")
    if maven(args, f"{what}: mvn -o compile of a consumer", work, repositories, ["compile"],
             consumer).returncode != 0:
        return None
    local = os.path.join(work, "repository")
    jar = os.path.join(local, *package.split("."), "pdvkit", args.version,
                       f"pdvkit-{args.version}.jar")
    jna = glob.glob(os.path.join(local, "net", "java", "dev", "jna", "jna", "*", "jna-*.jar"))
    if not os.path.isfile(jar) or len(jna) != 1:
        problem(f"{what}: the local repository holds no {jar} or no one JNA ({jna})")
        return None
    run_jar_check(args, f"{what}, built by Maven", f"{jar}:{jna[0]}",
                  os.path.join(consumer, "target", "classes"), sim, library)
    return local


def check_maven_release(args, sim):
    v = args.version
    package = java_package()
    folder = package.replace(".", "/") + "/"
    jar_name, pom_name, sources_name, javadoc_name = java_release_names(v)
    paths = {name: os.path.join(args.dist, name) for name in java_release_names(v)}
    if not all(os.path.exists(path) for path in paths.values()):
        return
    with open(os.path.join(ROOT, "bindings", "java", "pom.xml"), "rb") as f:
        tree_pom = f.read()
    with open(paths[pom_name], "rb") as f:
        pom = f.read()
    if pom != tree_pom or pom_coordinate(pom) != (package, "pdvkit", v):
        problem(f"{pom_name} is not bindings/java/pom.xml for {package}:pdvkit:{v}: "
                f"{pom_coordinate(pom)}")
    maven_dir = f"META-INF/maven/{package}/pdvkit/"
    with zipfile.ZipFile(paths[jar_name]) as jar:
        names = jar.namelist()
        classes = [n for n in names if n.endswith(".class")]
        others = {n for n in names if not n.endswith(".class") and not n.endswith("/")}
        if others != {"META-INF/MANIFEST.MF", maven_dir + "pom.xml", maven_dir + "pom.properties"}:
            problem(f"{jar_name} holds besides its classes {sorted(others)}")
        outside = [n for n in classes if not n.startswith(folder)]
        if outside:
            problem(f"{jar_name} holds classes outside the package {package}: {outside}")
        public = {n[len(folder):-len(".class")] for n in classes}
        if not JAVA_CLASSES <= public:
            problem(f"{jar_name} lacks {sorted(JAVA_CLASSES - public)}")
        for name in classes:
            major = int.from_bytes(jar.read(name)[6:8], "big")
            if major != 52:
                problem(f"{jar_name}: {name} is class file version {major}, not 52 (Java 8)")
        manifest = jar.read("META-INF/MANIFEST.MF").decode("utf-8")
        if f"Automatic-Module-Name: {package}" not in manifest:
            problem(f"{jar_name}'s manifest does not name the module {package}:\n{manifest}")
        if f"Implementation-Version: {v}" not in manifest:
            problem(f"{jar_name}'s manifest does not name version {v}:\n{manifest}")
        if maven_dir + "pom.xml" in names and jar.read(maven_dir + "pom.xml") != tree_pom:
            problem(f"{jar_name}: {maven_dir}pom.xml is not bindings/java/pom.xml")
        if maven_dir + "pom.properties" in names:
            properties = dict(line.split("=", 1) for line in
                              jar.read(maven_dir + "pom.properties").decode().splitlines()
                              if "=" in line and not line.startswith("#"))
            if properties != {"groupId": package, "artifactId": "pdvkit", "version": v}:
                problem(f"{jar_name}: pom.properties gives {properties}")
    sources_dir = os.path.join(ROOT, "bindings", "java", "src", "main", "java", *package.split("."))
    want_sources = {folder + n for n in os.listdir(sources_dir) if n.endswith(".java")}
    with zipfile.ZipFile(paths[sources_name]) as jar:
        files = {n for n in jar.namelist() if not n.endswith("/")} - {"META-INF/MANIFEST.MF"}
        if files != want_sources:
            problem(f"{sources_name}: lacks {sorted(want_sources - files)}, has also "
                    f"{sorted(files - want_sources)}")
        for name in files & want_sources:
            with open(os.path.join(sources_dir, os.path.basename(name)), "rb") as f:
                if jar.read(name) != f.read():
                    problem(f"{sources_name}: {name} differs from the tree's")
    with zipfile.ZipFile(paths[javadoc_name]) as jar:
        pages = set(jar.namelist())
        want_pages = {"index.html", folder + "package-summary.html"} | \
            {f"{folder}{c}.html" for c in JAVA_CLASSES}
        if not want_pages <= pages:
            problem(f"{javadoc_name} lacks {sorted(want_pages - pages)}")
    print(f"  Maven release: {package}:pdvkit:{v}, the jar (with its pom), sources and Javadoc")
    # Used as programs use it: on the class path with Debian's JNA, then installed into a fresh
    # local repository and resolved by an offline Maven build.
    library = os.path.join(args.work, "debs", "usr", "lib", multiarch(), f"libpdvkit.so.{v}")
    work = os.path.join(args.work, "jar")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run_jar_check(args, jar_name, f"{paths[jar_name]}:{JNA_JAR}", work, sim, library,
                  [f"-Dpdvkit.library={library}"])
    local = maven_consumer(args, "the Maven release", os.path.join(args.work, "maven"),
                           [DEBIAN_MAVEN_REPO], sim, library,
                           install=[f"-Dfile={paths[jar_name]}", f"-DpomFile={paths[pom_name]}",
                                    f"-Dsources={paths[sources_name]}",
                                    f"-Djavadoc={paths[javadoc_name]}"])
    if local:
        installed = os.path.join(local, *package.split("."), "pdvkit", v)
        for name in java_release_names(v):
            copy = os.path.join(installed, name)
            if not os.path.isfile(copy) or open(copy, "rb").read() != \
                    open(paths[name], "rb").read():
                problem(f"the local repository's {name} is not dist/'s")
    print("Maven release checked")


# ---- the bindings' Debian packages, each installed into a clean root with the library alone

def multiarch():
    return run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).stdout.strip()


def binding_root(args, name, debs):
    """A clean root with libpdvkit0 and DEBS unpacked: no development link, no other package."""
    root = os.path.join(args.work, f"root-{name}")
    shutil.rmtree(root, ignore_errors=True)
    for deb in [os.path.join(args.dist, f"libpdvkit0_{args.version}_"
                             f"{run(['dpkg', '--print-architecture']).stdout.strip()}.deb"), *debs]:
        must(["dpkg-deb", "-x", deb, root], f"unpacking {deb} into {root}")
    lib = os.path.join(root, "usr", "lib", multiarch())
    if os.path.lexists(os.path.join(lib, "libpdvkit.so")):
        problem(f"{root} holds the development link libpdvkit.so")
    return root, os.path.join(lib, f"libpdvkit.so.{args.version}")


def binding_deb(args, name, section, depends):
    """The path of a binding's package in DIST, its control fields checked; None when missing
    (the file set says so)."""
    deb = os.path.join(args.dist, f"{name}_{args.version}_all.deb")
    if not os.path.exists(deb):
        return None
    for field, value in [("Package", name), ("Version", args.version), ("Architecture", "all"),
                         ("Source", "pdvkit"), ("Section", section), ("Depends", depends),
                         ("Maintainer", tree_maintainer()), ("Multi-Arch", "no")]:
        if deb_field(deb, field) != value:
            problem(f"{name}: {field} is {deb_field(deb, field)!r}, expected {value!r}")
    return deb


def binding_doc_files(name):
    return {f"/usr/share/doc/{name}/{f}" for f in
            ("copyright", "changelog.gz", "README.md.gz", "bindings.md.gz")}


def check_java_deb(args, sim):
    v = args.version
    name = "libpdvkit-java"
    deb = binding_deb(args, name, "java", f"libjna-java, libpdvkit0 (= {v})")
    if deb is None:
        return
    package = java_package()
    repo = f"{DEBIAN_MAVEN_REPO}/{package.replace('.', '/')}/pdvkit"
    jar = f"/usr/share/java/pdvkit-{v}.jar"
    links = {"/usr/share/java/pdvkit.jar": f"pdvkit-{v}.jar",
             f"{repo}/{v}/pdvkit-{v}.jar": jar, f"{repo}/debian/pdvkit-debian.jar": jar}
    want = {jar, f"{repo}/{v}/pdvkit-{v}.pom", f"{repo}/debian/pdvkit-debian.pom",
            f"/usr/share/lintian/overrides/{name}"} | set(links) | binding_doc_files(name)
    files = deb_files(deb)
    if files != want:
        problem(f"{name}: lacks {sorted(want - files)}, has also {sorted(files - want)}")
    root, library = binding_root(args, name, [deb])
    for link, target in links.items():
        path = root + link
        resolved = os.path.normpath(os.path.join(os.path.dirname(link), os.readlink(path))) \
            if os.path.islink(path) else None
        if resolved != os.path.normpath(os.path.join(os.path.dirname(link), target)):
            problem(f"{name}: {link} is not a link to {target} ({resolved})")
    with open(root + jar, "rb") as f, open(os.path.join(args.dist, f"pdvkit-{v}.jar"), "rb") as g:
        if f.read() != g.read():
            problem(f"{name}: {jar} is not dist/pdvkit-{v}.jar")
    with open(f"{root}{repo}/{v}/pdvkit-{v}.pom", "rb") as f:
        if pom_coordinate(f.read()) != (package, "pdvkit", v):
            problem(f"{name}: its pom is not {package}:pdvkit:{v}")
    # The jar as installed, with the system's JNA (libjna-java, its dependency) and nothing that
    # names the library: JNA's own search must find libpdvkit.so.0 (the root has no libpdvkit.so).
    work = os.path.join(args.work, "jar-deb")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run_jar_check(args, f"{name} in a clean root", f"{root}/usr/share/java/pdvkit.jar:{JNA_JAR}",
                  work, sim, library)
    # A Debian Maven user: the package's repository beside Debian's, resolved offline.
    maven_consumer(args, f"{name}'s Maven repository", os.path.join(args.work, "maven-deb"),
                   [root + DEBIAN_MAVEN_REPO, DEBIAN_MAVEN_REPO], sim, library)
    print(f"{name} checked")


def check_dev_bindings(args):
    """The Pascal unit and the C# file of libpdvkit-dev, as the tree has them, each built into a
    program from the installed paths that makes one call: the unit linked against the installed
    development link, the C# assembly run by Mono in a root with libpdvkit0 alone, where
    Pdvkit.dll.config must map the library to libpdvkit.so.0."""
    tree = os.path.join(args.work, "debs")
    share = f"{tree}/usr/share/libpdvkit-dev"
    for b in DEV_BINDINGS:
        path = os.path.join(share, b)
        if not os.path.exists(path) or open(path, "rb").read() != \
                open(os.path.join(ROOT, "bindings", b), "rb").read():
            problem(f"libpdvkit-dev: /usr/share/libpdvkit-dev/{b} is not bindings/{b}")
            return
    work = os.path.join(args.work, "dev-bindings")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "units"))
    lib = f"{tree}/usr/lib/{multiarch()}"
    with open(os.path.join(work, "devcheck.pas"), "w", encoding="utf-8") as f:
        f.write("program devcheck;\nuses pdvkit;\n"
                "begin\n  WriteLn(Extenso(PAnsiChar('000.000.000.001.234,56')));\nend.\n")
    steps = [("fpc", ["fpc", "-Mobjfpc", "-vw", f"-Fu{share}/pascal", f"-Fl{lib}",
                      f"-FU{work}/units", f"-o{work}/devcheck", f"{work}/devcheck.pas"],
              [f"{work}/devcheck"], lib)]
    with open(os.path.join(work, "DevCheck.cs"), "w", encoding="utf-8") as f:
        f.write("static class DevCheck {\n  static void Main() {\n"
                "    System.Console.WriteLine(Pdvkit.Amount.Extenso(\"1234,56\"));\n  }\n}\n")
    shutil.copy(f"{share}/csharp/Pdvkit.dll.config", work)
    root, _ = binding_root(args, "csharp", [])
    steps.append(("mcs", ["sh", "-c", 'mcs -nologo -target:library -out:"$1/Pdvkit.dll" "$2" && '
                          'mcs -nologo -r:"$1/Pdvkit.dll" -out:"$1/DevCheck.exe" "$1/DevCheck.cs"',
                          "sh", work, f"{share}/csharp/Pdvkit.cs"],
                  ["mono", f"{work}/DevCheck.exe"], f"{root}/usr/lib/{multiarch()}"))
    for what, build, program, library_dir in steps:
        if must(build, f"libpdvkit-dev: the {what} build from the installed binding").returncode:
            continue
        env = {k: val for k, val in os.environ.items() if k != "PDVKIT_LIBRARY"}
        env["LD_LIBRARY_PATH"] = library_dir
        done = run(program, env=env, cwd=work)
        if done.returncode != 0 or WORDS not in done.stdout:
            problem(f"libpdvkit-dev: the {what} program ended with {done.returncode}\n"
                    f"{done.stdout}{done.stderr}")
        else:
            print(f"  libpdvkit-dev: the installed {what} binding built into a program, one call")
    print("the development package's bindings checked")


PYTHON_FILES = ["__init__.py", "_amounts.py", "_checks.py", "_core.py", "_native.py", "_pad.py",
                "_ports.py", "_version.py", "documents.py", "py.typed"]


def check_python_deb(args, sim):
    v = args.version
    name = "python3-pdvkit"
    deb = binding_deb(args, name, "python", f"python3:any, libpdvkit0 (= {v})")
    if deb is None:
        return
    site = "/usr/lib/python3/dist-packages"
    tree_files = sorted(os.listdir(os.path.join(ROOT, "bindings", "python", "pdvkit")))
    if [f for f in tree_files if f != "__pycache__"] != sorted(PYTHON_FILES):
        problem(f"bindings/python/pdvkit holds {tree_files}, the check knows {PYTHON_FILES}")
    want = {f"{site}/pdvkit/{f}" for f in PYTHON_FILES} | \
        {f"{site}/pdvkit-{v}.dist-info/METADATA", f"{site}/pdvkit-{v}.dist-info/WHEEL"} | \
        binding_doc_files(name)
    files = deb_files(deb)
    if files != want:
        problem(f"{name}: lacks {sorted(want - files)}, has also {sorted(files - want)}")
    control = os.path.join(args.work, f"{name}-control")
    shutil.rmtree(control, ignore_errors=True)
    must(["dpkg-deb", "-e", deb, control], f"{name} control")
    for script, tool in (("postinst", "py3compile -p python3-pdvkit"),
                         ("prerm", "py3clean -p python3-pdvkit")):
        path = os.path.join(control, script)
        if not os.path.exists(path) or tool not in open(path, encoding="utf-8").read():
            problem(f"{name}: no {script} that runs {tool}")
    root, library = binding_root(args, name, [deb])
    for f in PYTHON_FILES:
        with open(f"{root}{site}/pdvkit/{f}", "rb") as a, \
                open(os.path.join(ROOT, "bindings", "python", "pdvkit", f), "rb") as b:
            if a.read() != b.read():
                problem(f"{name}: pdvkit/{f} differs from the tree's")
    program = (
        "import importlib.metadata, os, sys, pdvkit\n"
        "assert pdvkit.__file__.startswith(sys.argv[1]), pdvkit.__file__\n"
        "print(importlib.metadata.version('pdvkit'), pdvkit.library_version())\n"
        "print(pdvkit.extenso('1234,56'))\n"
        "with pdvkit.PinPad(5) as pad:\n"
        "    print('pad', pad.command('A1', timeout_ms=2000))\n"
        "for line in open('/proc/self/maps'):\n"
        "    if 'libpdvkit' in line:\n"
        "        print('mapped', line[line.index('/'):].strip())\n")
    env = {k: val for k, val in os.environ.items() if k not in ("PDVKIT_LIBRARY", "PYTHONPATH")}
    env.update(PYTHONPATH=root + site, LD_LIBRARY_PATH=os.path.dirname(library),
               PYTHONDONTWRITEBYTECODE="1")
    done = run([sim, "--port", "5", "--reply", "A1=OK", "--", "/usr/bin/python3", "-c", program,
                root + site], env=env, cwd=args.work)
    mapped = mapped_library(done.stdout)
    if done.returncode != 0 or f"{v} {v}" not in done.stdout or WORDS not in done.stdout or \
            "pad OK" not in done.stdout or mapped is None or \
            os.path.realpath(mapped) != os.path.realpath(library):
        problem(f"{name} in a clean root: status {done.returncode}, mapped {mapped}, expected "
                f"{library}\n{done.stdout}{done.stderr}")
    else:
        print(f"  {name}: Debian's Python loads libpdvkit0's library, exchanges with a pad")
    print(f"{name} checked")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dist")
    parser.add_argument("--version", required=True)
    parser.add_argument("--exports-list", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    for name in ("dist", "exports_list", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    os.makedirs(args.work, exist_ok=True)

    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    tag = wheel_tag(args.dist, args.version)
    tarball = tarball_name(args.dist, args.version)
    check_files(args, arch, tag, tarball)
    check_debs(args, arch)
    check_debian_conventions(args, arch)
    check_dbgsym(args, arch)
    wine_prefix = os.path.join(args.work, "wineprefix")
    must([os.path.join(WIN32_TESTS, "wine-run.sh"), "--arch=win64", wine_prefix], "Wine prefix",
         stdin=subprocess.DEVNULL)
    sim = os.path.join(args.work, "debs", "usr", "bin", "pinpad-sim")
    for kit in ("win32", "win64"):
        check_zip(args, kit, wine_prefix, sim)
    print("Windows kits checked")
    check_wheel(args, tag, sim)
    check_dev_bindings(args)
    check_maven_release(args, sim)
    check_java_deb(args, sim)
    check_python_deb(args, sim)
    check_tarball(args, tarball, sim)
    # The NuGet package and the Windows wheels (check_nuget.py, check_windows_wheels.py).
    context = {"dist": args.dist, "version": args.version, "work": args.work, "root": ROOT,
               "sim": sim, "words": WORDS, "problem": problem, "run": run,
               "maintainer": re.fullmatch(r"(.+?) <.+>", tree_maintainer()).group(1),
               "portable_library": os.path.join(args.work, "wheel", "pdvkit", "libpdvkit.so.0")}
    check_nuget.check_nuget(context, {
        rid: os.path.join(args.dist, f"pdvkit-{args.version}-{kit}.zip")
        for rid, kit in (("win-x86", "win32"), ("win-x64", "win64"))})
    print("NuGet package checked")
    check_windows_wheels.check_windows_wheels(context)
    print("Windows wheels checked")

    if problems:
        print(f"check_dist: {len(problems)} problems")
        return 1
    print("check_dist: every artifact checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
