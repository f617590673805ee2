"""The NuGet package of dist/, for check_dist.py: Pdvkit.X.Y.Z.nupkg as a C# shop's build and a
Mono program use it.

- The parts: exactly the assembly and its XML documentation under lib/net45/, the three native
  libraries under runtimes/<rid>/native/, build/Pdvkit.targets, README.md (the tree's),
  RUNTIME-LICENSE.txt (the GCC and mingw-w64 runtimes' licences), the nuspec, [Content_Types].xml
  naming a type for every part's extension, _rels/.rels pointing at the nuspec and the core
  properties.
- The nuspec: the id, the version, the licence as the expression MIT, the readme, the authors,
  the maintainer as owner, a dependency group for .NET Framework 4.5.
- The native libraries: linux-x64 the portable library (the one of the tarball, same bytes), each
  win-* the DLL of its kit's zip (same bytes, the right machine).
- Built again from the same tree, it is the same bytes.
- build/Pdvkit.targets: for a .NET Framework project only, each DLL copied to x86\\ or x64\\ by
  its machine, from a path that resolves inside the package.
- A Mono program compiled against lib/net45/Pdvkit.dll of the unpacked package, with the native
  library found in runtimes/linux-x64/native/ and nowhere else, reads the assembly's version,
  writes an amount in words and exchanges a command with a virtual pad.
"""
import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ElementTree
import zipfile

NUSPEC = "{http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd}"
MSBUILD = "{http://schemas.microsoft.com/developer/msbuild/2003}"
RELATIONS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
TYPES = "{http://schemas.openxmlformats.org/package/2006/content-types}"
MACHINES = {"win-x86": 0x14C, "win-x64": 0x8664}

PROGRAM = r"""
using System;
using System.IO;
using Pdvkit;

static class NugetCheck
{
    static void Main()
    {
        Console.WriteLine("version " + typeof(PinPad).Assembly.GetName().Version);
        Console.WriteLine(Amount.Extenso("1234,56"));
        using (var pad = PinPad.Open(5)) Console.WriteLine("pad " + pad.Command("A1", 2000));
        foreach (string line in File.ReadAllLines("/proc/self/maps"))
        {
            if (!line.Contains("libpdvkit")) continue;
            string[] fields = line.Split(' ');
            Console.WriteLine("loaded " + fields[fields.Length - 1]);
            break;
        }
    }
}
"""


def pe_machine(data):
    offset = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[offset + 4:offset + 6], "little")


def check_nuget(context, kits):
    """context: dist, version, work, root, sim, words, maintainer (its name), problem, run, the
    portable library's path; kits: {"win-x86": path of the win32 zip, "win-x64": ...}."""
    c = context
    problem, run = c["problem"], c["run"]
    v = c["version"]
    path = os.path.join(c["dist"], f"Pdvkit.{v}.nupkg")
    if not os.path.exists(path):
        return
    with zipfile.ZipFile(path) as package:
        names = set(package.namelist())
        core = [n for n in names if re.fullmatch(
            r"package/services/metadata/core-properties/[0-9a-f]+\.psmdcp", n)]
        want = {"Pdvkit.nuspec", "[Content_Types].xml", "_rels/.rels", "lib/net45/Pdvkit.dll",
                "lib/net45/Pdvkit.xml", "runtimes/linux-x64/native/libpdvkit.so",
                "runtimes/win-x86/native/pdvkit.dll", "runtimes/win-x64/native/pdvkit.dll",
                "build/Pdvkit.targets", "README.md", "RUNTIME-LICENSE.txt"}
        if names - set(core) != want or len(core) != 1:
            problem(f"nupkg: lacks {sorted(want - names)}, has also {sorted(names - want)}")
            return
        unpacked = os.path.join(c["work"], "nupkg")
        shutil.rmtree(unpacked, ignore_errors=True)
        package.extractall(unpacked)
    nuspec = ElementTree.parse(os.path.join(unpacked, "Pdvkit.nuspec")).getroot()
    metadata = nuspec.find(f"{NUSPEC}metadata")
    if metadata is None:
        problem(f"nupkg: the nuspec has no metadata in {NUSPEC}")
        return
    fields = {child.tag[len(NUSPEC):]: (child.text or "").strip() for child in metadata}
    for field, value in (("id", "Pdvkit"), ("version", v), ("license", "MIT"),
                         ("readme", "README.md"), ("authors", "The pdvkit authors"),
                         ("owners", c["maintainer"])):
        if fields.get(field) != value:
            problem(f"nupkg: the nuspec's {field} is {fields.get(field)!r}, expected {value!r}")
    license_element = metadata.find(f"{NUSPEC}license")
    if license_element is None or license_element.get("type") != "expression":
        problem("nupkg: the nuspec's licence is not an expression")
    groups = [g.get("targetFramework") for g in metadata.iter(f"{NUSPEC}group")]
    if groups != [".NETFramework4.5"]:
        problem(f"nupkg: the nuspec's dependency groups are {groups}")

    # The package's own plumbing: a content type for every part, the relations to real parts.
    types = ElementTree.parse(os.path.join(unpacked, "[Content_Types].xml")).getroot()
    extensions = {d.get("Extension") for d in types.iter(f"{TYPES}Default")}
    untyped = sorted(n for n in names - {"[Content_Types].xml"}
                     if n.rsplit("/", 1)[-1].rsplit(".", 1)[-1] not in extensions)
    if untyped:
        problem(f"nupkg: [Content_Types].xml gives no type for {untyped}")
    relations = ElementTree.parse(os.path.join(unpacked, "_rels", ".rels")).getroot()
    targets = {r.get("Type").rsplit("/", 1)[-1]: r.get("Target").lstrip("/")
               for r in relations.iter(f"{RELATIONS}Relationship")}
    if targets != {"manifest": "Pdvkit.nuspec", "core-properties": core[0]}:
        problem(f"nupkg: _rels/.rels relates {targets}")

    def read(*parts):
        with open(os.path.join(*parts), "rb") as f:
            return f.read()
    if read(unpacked, "README.md") != read(c["root"], "README.md"):
        problem("nupkg: README.md is not the tree's")
    runtime = read(unpacked, "RUNTIME-LICENSE.txt").decode("utf-8")
    for wanted in ("GCC RUNTIME LIBRARY EXCEPTION", "mingw-w64", "ZPL-2.1", "Lucent"):
        if wanted not in runtime:
            problem(f"nupkg: RUNTIME-LICENSE.txt does not give {wanted}")
    native = os.path.join(unpacked, "runtimes", "linux-x64", "native")
    if read(native, "libpdvkit.so") != read(c["portable_library"]):
        problem("nupkg: runtimes/linux-x64/native/libpdvkit.so is not the portable library")
    for rid, zip_path in kits.items():
        dll = read(unpacked, "runtimes", rid, "native", "pdvkit.dll")
        with zipfile.ZipFile(zip_path) as kit:
            top = os.path.basename(zip_path)[:-len(".zip")]
            if dll != kit.read(f"{top}/bin/pdvkit.dll") or pe_machine(dll) != MACHINES[rid]:
                problem(f"nupkg: runtimes/{rid}/native/pdvkit.dll is not the DLL of {top}.zip")
    check_targets(unpacked, problem)
    check_doc(unpacked, problem)
    # Built again from the same tree and the same native libraries, at the same SOURCE_DATE_EPOCH
    # (scripts/package's): the same bytes, the assembly included.
    again = os.path.join(c["work"], "nupkg-again")
    shutil.rmtree(again, ignore_errors=True)
    os.makedirs(again)
    natives = []
    for rid, name in (("linux-x64", "libpdvkit.so"), ("win-x86", "pdvkit.dll"),
                      ("win-x64", "pdvkit.dll")):
        natives += [f"--{rid}", os.path.join(unpacked, "runtimes", rid, "native", name)]
    done = run([os.path.join(c["root"], "bindings", "csharp", "build-nupkg"), again, v,
                os.path.join(again, "work"), *natives])
    rebuilt = os.path.join(again, os.path.basename(path))
    if done.returncode != 0 or not os.path.exists(rebuilt) or read(rebuilt) != read(path):
        problem(f"nupkg: built again from the same tree it is not the same bytes "
                f"({done.returncode}){done.stderr}")

    # A program of a C# shop, compiled against the package's assembly, run on Mono with the
    # package's native library and no other in reach.
    work = os.path.join(c["work"], "nupkg-program")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    source = os.path.join(work, "NugetCheck.cs")
    with open(source, "w", encoding="utf-8") as f:
        f.write(PROGRAM)
    assembly = os.path.join(unpacked, "lib", "net45", "Pdvkit.dll")
    program = os.path.join(work, "NugetCheck.exe")
    done = run(["mcs", "-nologo", "-warnaserror", f"-r:{assembly}", f"-out:{program}", source])
    if done.returncode != 0:
        problem(f"nupkg: mcs of a program against the package's assembly:\n{done.stdout}"
                f"{done.stderr}")
        return
    shutil.copy(assembly, work)  # where the runtime finds a referenced assembly: beside it
    env = {k: val for k, val in os.environ.items()
           if not k.startswith(("PDVKIT_", "MONO_")) and k != "LD_LIBRARY_PATH"}
    env["LD_LIBRARY_PATH"] = native
    done = run([c["sim"], "--port", "5", "--reply", "A1=OK", "--", "mono", program], env=env,
               cwd=work)
    lines = done.stdout.splitlines()
    loaded = os.path.realpath(os.path.join(native, "libpdvkit.so"))
    want = [f"version {v}.0", c["words"], "pad OK", f"loaded {loaded}"]
    if done.returncode != 0 or lines != want:
        problem(f"nupkg: the Mono program ended with {done.returncode}: {lines}, expected "
                f"{want}\n{done.stderr}")
    else:
        print("  nupkg: a Mono program on lib/net45/Pdvkit.dll exchanged with a pad through "
              "runtimes/linux-x64/native/libpdvkit.so")


def check_targets(unpacked, problem):
    """build/Pdvkit.targets: for .NET Framework projects, each DLL to its bitness's folder."""
    build = os.path.join(unpacked, "build")
    project = ElementTree.parse(os.path.join(build, "Pdvkit.targets")).getroot()
    groups = list(project.iter(f"{MSBUILD}ItemGroup"))
    if len(groups) != 1 or groups[0].get("Condition", "").replace(" ", "") != \
            "'$(TargetFrameworkIdentifier)'=='.NETFramework'":
        problem("nupkg: build/Pdvkit.targets is not one item group for the .NET Framework")
        return
    copied = {}
    for item in groups[0]:
        include = item.get("Include", "")
        link = item.findtext(f"{MSBUILD}Link")
        copy = item.findtext(f"{MSBUILD}CopyToOutputDirectory")
        relative = include.replace("$(MSBuildThisFileDirectory)", "").replace("\\", "/")
        source = os.path.normpath(os.path.join(build, relative))
        if not include.startswith("$(MSBuildThisFileDirectory)") or not os.path.isfile(source) \
                or not source.startswith(unpacked + os.sep) or copy != "PreserveNewest":
            problem(f"nupkg: build/Pdvkit.targets copies {include!r}, not a file of the package")
            continue
        with open(source, "rb") as f:
            copied[link] = pe_machine(f.read(4096))
    if copied != {"x86\\pdvkit.dll": MACHINES["win-x86"], "x64\\pdvkit.dll": MACHINES["win-x64"]}:
        problem(f"nupkg: build/Pdvkit.targets copies {copied} (folder: PE machine)")
    else:
        print("  nupkg: build/Pdvkit.targets puts each DLL in x86\\ or x64\\ by its machine")


def check_doc(unpacked, problem):
    """lib/net45/Pdvkit.xml documents the assembly: its name, and the public types."""
    doc = ElementTree.parse(os.path.join(unpacked, "lib", "net45", "Pdvkit.xml")).getroot()
    members = {m.get("name") for m in doc.iter("member")}
    if doc.findtext("assembly/name") != "Pdvkit" or not {
            "T:Pdvkit.PinPad", "T:Pdvkit.Native", "T:Pdvkit.Amount"} <= members:
        problem("nupkg: lib/net45/Pdvkit.xml is not the documentation of the Pdvkit assembly")
