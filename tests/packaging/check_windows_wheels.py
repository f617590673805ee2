"""The Windows wheels of dist/, for check_dist.py: pdvkit-X.Y.Z-py3-none-win32.whl and
-win_amd64.whl. No Windows Python runs here, so each is checked as pip would lay it out and as
the package would load from it:

- the tag in the name and in WHEEL, Root-Is-Purelib false, the modules of the package and the
  kit's DLL (the same bytes as bin/pdvkit.dll of its zip, the right machine) under pdvkit/win32/
  or pdvkit/win64/, and nothing else;
- RECORD: every file listed once, each hash and size that of the file;
- METADATA's version and licence files; RUNTIME-LICENSE with the GCC runtime's exception and the
  mingw-w64 runtime's licences, which the DLL carries linked in;
- the package's Windows loading path, run on the unpacked wheel with the platform and the pointer
  size of its Windows Python in place of this machine's: it picks the bundled DLL of its size,
  and a Python of the other size passes it by for the system loader and says why.
"""
import base64
import csv
import hashlib
import io
import os
import shutil
import subprocess
import sys
import zipfile

WHEELS = {"win32": ("win32", 32, 0x14C, "pdvkit-{v}-win32.zip"),
          "win_amd64": ("win64", 64, 0x8664, "pdvkit-{v}-win64.zip")}

# Runs inside the unpacked wheel as a Windows Python of BITS bits would: which file it loads.
LOADER = r"""
import ctypes, sys
bits = int(sys.argv[1])
sys.platform = "win32"
import pdvkit._native as native
native._pointer_bits = lambda: bits
tried = []
def refuse(name, *args, **kwargs):
    tried.append(name)
    raise OSError("not loaded here")
ctypes.CDLL = refuse
try:
    native._load()
except OSError as error:
    print("\n".join(tried))
    print(error)
"""


def pe_machine(data):
    offset = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[offset + 4:offset + 6], "little")


def record_problems(archive, info):
    """What is wrong with RECORD: files it lacks or lists twice, hashes or sizes that differ."""
    rows = list(csv.reader(io.StringIO(archive.read(f"{info}/RECORD").decode("utf-8"))))
    found = []
    listed = [row[0] for row in rows]
    if sorted(listed) != sorted(archive.namelist()) or len(set(listed)) != len(listed):
        found.append(f"RECORD lists {sorted(listed)}, the wheel holds {sorted(archive.namelist())}")
    for name, digest, size in rows:
        if name == f"{info}/RECORD":
            if (digest, size) != ("", ""):
                found.append("RECORD gives a hash of itself")
            continue
        if name not in archive.namelist():
            continue
        data = archive.read(name)
        want = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        if (digest, size) != (f"sha256={want}", str(len(data))):
            found.append(f"RECORD's hash or size of {name} is not the file's")
    return found


def check_windows_wheels(context):
    """context: dist, version, work, root, problem, run."""
    c = context
    problem, v = c["problem"], c["version"]
    modules = {f"pdvkit/{name}" for name in os.listdir(os.path.join(c["root"], "bindings",
                                                                   "python", "pdvkit"))
               if name.endswith(".py") or name == "py.typed"}
    info = f"pdvkit-{v}.dist-info"
    for tag, (folder, bits, machine, kit_name) in WHEELS.items():
        path = os.path.join(c["dist"], f"pdvkit-{v}-py3-none-{tag}.whl")
        if not os.path.exists(path):
            continue
        inside = f"pdvkit/{folder}/pdvkit.dll"
        kit = kit_name.format(v=v)
        with zipfile.ZipFile(path) as wheel, \
                zipfile.ZipFile(os.path.join(c["dist"], kit)) as kit_zip:
            names = set(wheel.namelist())
            want = modules | {inside} | {f"{info}/{n}" for n in (
                "METADATA", "WHEEL", "LICENSE", "RUNTIME-LICENSE", "top_level.txt", "RECORD")}
            if names != want:
                problem(f"{tag} wheel: lacks {sorted(want - names)}, has also "
                        f"{sorted(names - want)}")
                continue
            dll = wheel.read(inside)
            if dll != kit_zip.read(f"{kit[:-len('.zip')]}/bin/pdvkit.dll") or \
                    pe_machine(dll) != machine:
                problem(f"{tag} wheel: {inside} is not the DLL of {kit}")
            wheel_file = wheel.read(f"{info}/WHEEL").decode().splitlines()
            if f"Tag: py3-none-{tag}" not in wheel_file or "Root-Is-Purelib: false" not in \
                    wheel_file:
                problem(f"{tag} wheel: its WHEEL says {wheel_file}")
            header = wheel.read(f"{info}/METADATA").decode().split("\n\n", 1)[0].splitlines()
            for line in (f"Version: {v}", "License: MIT", "License-File: LICENSE",
                         "License-File: RUNTIME-LICENSE"):
                if line not in header:
                    problem(f"{tag} wheel: its METADATA lacks {line!r}")
            runtime = wheel.read(f"{info}/RUNTIME-LICENSE").decode("utf-8")
            for wanted in ("GCC RUNTIME LIBRARY EXCEPTION", "mingw-w64", "ZPL-2.1", "Lucent"):
                if wanted not in runtime:
                    problem(f"{tag} wheel: RUNTIME-LICENSE does not give {wanted}")
            for found in record_problems(wheel, info):
                problem(f"{tag} wheel: {found}")
            unpacked = os.path.join(c["work"], f"wheel-{tag}")
            shutil.rmtree(unpacked, ignore_errors=True)
            wheel.extractall(unpacked)
        check_loading(c, tag, unpacked, inside, bits)


def check_loading(c, tag, unpacked, inside, bits):
    env = {k: val for k, val in os.environ.items() if k not in ("PDVKIT_LIBRARY", "PYTHONPATH")}
    env["PYTHONPATH"] = unpacked
    bundled = os.path.join(unpacked, *inside.split("/"))
    for python_bits in (bits, 96 - bits):
        done = c["run"]([sys.executable, "-c", LOADER, str(python_bits)], env=env, cwd=c["work"])
        lines = done.stdout.splitlines()
        if python_bits == bits:
            ok = lines[:2] == [bundled, "pdvkit.dll"]
        else:
            ok = lines[:1] == ["pdvkit.dll"] and f"A {python_bits}-bit Python needs" in done.stdout
        if done.returncode != 0 or not ok:
            problem = c["problem"]
            problem(f"{tag} wheel: a {python_bits}-bit Windows Python's loading path tried "
                    f"{lines} {done.stderr}")
    print(f"  {tag} wheel: tag, DLL, RECORD, and the package loads its DLL on a {bits}-bit Python")
