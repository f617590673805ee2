"""The build backend of the pdvkit Python package (PEP 517): it writes the wheel and the source
archive itself, with nothing but the standard library, so that pip builds the package offline in an
environment that has only pip.

The version is the project version of the C++ build: PDVKIT_VERSION when set, otherwise the
project(pdvkit VERSION X.Y.Z) line of the CMakeLists.txt two folders up (this package's place in
the pdvkit tree), or, in a source archive, its PKG-INFO. The maintainer is that file's
set(PDVKIT_MAINTAINER "name <address>"). The licence is LICENSE, a link to the tree's.

PDVKIT_WHEEL_LIBRARY names a built library to bundle: libpdvkit.so.0 (or the file it links to)
goes in as pdvkit/libpdvkit.so.0, a pdvkit.dll as pdvkit/win32/pdvkit.dll or
pdvkit/win64/pdvkit.dll by the machine in its PE header (its RUNTIME-LICENSE then gives the
mingw-w64 runtime's licences after the GCC runtime's). A Linux library's wheel takes its platform
tag from PDVKIT_WHEEL_PLATFORM (manylinux_2_34_x86_64, as scripts/glibc-floor gives it), else
linux_x86_64, the tag of a wheel for the building machine alone; a DLL's is win32 or win_amd64.
Without a library the wheel is pure (py3-none-any) and the package loads the system's library.
"""
import base64
import hashlib
import io
import os
import re
import struct
import tarfile
import time
import zipfile
from pathlib import Path
from typing import Dict, List, Mapping, NamedTuple, Optional, Tuple

HERE = Path(__file__).resolve().parent.parent  # bindings/python
CMAKE_LISTS = HERE.parent.parent / "CMakeLists.txt"
# The licence of the GCC runtime, which a library linked with it statically carries.
GCC_RUNTIME_LICENSE = HERE.parent.parent / "cmake" / "gcc_runtime_license.txt"
# The licences of the mingw-w64 runtime code, which a Windows DLL linked with -static carries too.
MINGW_RUNTIME_LICENSE = HERE.parent.parent / "cmake" / "mingw_runtime_license.txt"
RUNTIME_NOTE = """
## The GCC runtime inside

The library in this wheel has the GCC runtime (libstdc++, libgcc) linked in, so that it needs only
the C library. That runtime is GPL-3.0-or-later WITH GCC-exception-3.1: the GCC Runtime Library
Exception lets it be carried under pdvkit's own licence. Its text is RUNTIME-LICENSE, in this
wheel's .dist-info.
"""
DLL_RUNTIME_NOTE = """
## The GCC and mingw-w64 runtimes inside

The DLL in this wheel has the GCC runtime (libstdc++, libgcc) and the mingw-w64 runtime linked in,
so that it needs only system DLLs. The GCC runtime is GPL-3.0-or-later WITH GCC-exception-3.1: the
GCC Runtime Library Exception lets it be carried under pdvkit's own licence. The mingw-w64 runtime
is in the public domain, under ZPL-2.1 and under the Lucent notice. Their texts are
RUNTIME-LICENSE, in this wheel's .dist-info.
"""
NAME = "pdvkit"
SUMMARY = "PIN pad link and Brazilian retail routines of the pdvkit library, through ctypes"
CLASSIFIERS = [
    "License :: OSI Approved :: MIT License",
    "Programming Language :: Python :: 3",
    "Operating System :: POSIX :: Linux",
    "Operating System :: Microsoft :: Windows",
    "Typing :: Typed",
]
PACKAGE_FILES = ["__init__.py", "_amounts.py", "_checks.py", "_core.py", "_native.py", "_pad.py",
                 "_ports.py", "_version.py", "documents.py", "py.typed"]
SDIST_FILES = ["pyproject.toml", "README.md", "LICENSE", "build_backend/pdvkit_build.py"] + [
    f"pdvkit/{name}" for name in PACKAGE_FILES]
PLATFORM_TAG = re.compile(r"(manylinux_\d+_\d+|linux)_(x86_64|i686|aarch64)")
ConfigSettings = Optional[Mapping[str, object]]


class BuildError(Exception):
    """A build that cannot go on, and why."""


class Library(NamedTuple):
    source: Path
    inside: str  # the path inside the package
    platform: str  # the wheel's platform tag
    carries_runtime: bool  # the C++ runtime linked in, not loaded as a library of the system


def _cmake_lists_value(pattern: str, what: str) -> Optional[str]:
    try:
        text = CMAKE_LISTS.read_text(encoding="utf-8")
    except OSError:
        return None
    match = re.search(pattern, text)
    if not match:
        raise BuildError(f"pdvkit: no {what} in {CMAKE_LISTS}")
    return match.group(1)


def _pkg_info() -> Dict[str, str]:
    """The fields of the PKG-INFO of a source archive (empty inside the tree)."""
    try:
        text = (HERE / "PKG-INFO").read_text(encoding="utf-8")
    except OSError:
        return {}
    fields: Dict[str, str] = {}
    for line in text.split("\n\n", 1)[0].splitlines():
        name, _, value = line.partition(": ")
        fields.setdefault(name, value)
    return fields


def project_version() -> str:
    configured = os.environ.get("PDVKIT_VERSION")
    if configured:
        return configured
    version = _cmake_lists_value(r"project\(\s*pdvkit\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)",
                                 "project(pdvkit VERSION ...)") or _pkg_info().get("Version")
    if not version:
        raise BuildError(f"pdvkit: build inside the pdvkit tree, whose {CMAKE_LISTS} gives the "
                         "version, or from its source archive")
    return version


def maintainer() -> Tuple[str, str]:
    """(name, address) of set(PDVKIT_MAINTAINER "name <address>")."""
    value = _cmake_lists_value(r'set\(\s*PDVKIT_MAINTAINER\s+"([^"]+)"\s*\)', "PDVKIT_MAINTAINER")
    if value is None:
        info = _pkg_info()
        if "Maintainer" in info and "Maintainer-email" in info:
            return info["Maintainer"], info["Maintainer-email"]
        raise BuildError(f"pdvkit: no {CMAKE_LISTS} or PKG-INFO names the maintainer")
    match = re.fullmatch(r"([^<>]+?)\s*<([^<>\s]+@[^<>\s]+)>", value)
    if not match:
        raise BuildError(f"pdvkit: PDVKIT_MAINTAINER is not \"name <address>\": {value!r}")
    return match.group(1), match.group(2)


def pe_machine(path: Path) -> int:
    """The machine field of a PE file's COFF header (0x14c i386, 0x8664 x86-64)."""
    with open(path, "rb") as f:
        header = f.read(4096)
    if header[:2] != b"MZ" or len(header) < 0x40:
        raise BuildError(f"pdvkit: {path} is not a Windows DLL")
    offset: int = struct.unpack_from("<I", header, 0x3C)[0]
    if header[offset:offset + 4] != b"PE\0\0":
        raise BuildError(f"pdvkit: {path} has no PE header")
    machine: int = struct.unpack_from("<H", header, offset + 4)[0]
    return machine


def elf_needed(data: bytes) -> List[str]:
    """The DT_NEEDED names of a 64-bit little-endian ELF file: the libraries it loads."""
    if data[:4] != b"\x7fELF" or data[4:6] != b"\x02\x01":
        raise BuildError("pdvkit: only a 64-bit little-endian ELF library can be bundled")
    (header_offset,) = struct.unpack_from("<Q", data, 0x20)
    entry_size, count = struct.unpack_from("<HH", data, 0x36)
    loads: List[Tuple[int, int, int]] = []
    dynamic = (0, 0)
    for index in range(count):
        kind, _, offset, address, _, size = struct.unpack_from("<IIQQQQ", data,
                                                               header_offset + index * entry_size)
        if kind == 1:  # PT_LOAD
            loads.append((address, offset, size))
        elif kind == 2:  # PT_DYNAMIC
            dynamic = (offset, size)
    entries = [struct.unpack_from("<qQ", data, dynamic[0] + at) for at in range(0, dynamic[1], 16)]
    strings = [value for tag, value in entries if tag == 5]  # DT_STRTAB, an address
    if not strings:
        raise BuildError("pdvkit: the library has no dynamic string table")
    table = next((offset + strings[0] - address for address, offset, size in loads
                  if address <= strings[0] < address + size), None)
    if table is None:
        raise BuildError("pdvkit: the library's dynamic string table is in no loaded segment")
    names = []
    for tag, value in entries:
        if tag == 1:  # DT_NEEDED, an offset into the string table
            start = table + value
            names.append(data[start:data.index(b"\0", start)].decode("utf-8"))
    return names


def bundled_library() -> Optional[Library]:
    configured = os.environ.get("PDVKIT_WHEEL_LIBRARY")
    if not configured:
        return None
    source = Path(configured).resolve()
    if not source.is_file():
        raise BuildError(f"pdvkit: PDVKIT_WHEEL_LIBRARY={configured} is not a file")
    if source.suffix.lower() == ".dll":
        machine = pe_machine(source)
        # The DLL names the libraries it imports in its import table.
        carries = b"libstdc++-6.dll" not in source.read_bytes().lower()
        if machine == 0x14C:
            return Library(source, "win32/pdvkit.dll", "win32", carries)
        if machine == 0x8664:
            return Library(source, "win64/pdvkit.dll", "win_amd64", carries)
        raise BuildError(f"pdvkit: {source} is for machine {machine:#x}, not x86 or x86-64")
    needed = elf_needed(source.read_bytes())
    platform = os.environ.get("PDVKIT_WHEEL_PLATFORM", "linux_x86_64")
    if not PLATFORM_TAG.fullmatch(platform):
        raise BuildError(f"pdvkit: PDVKIT_WHEEL_PLATFORM={platform} is not a Linux platform tag "
                         "(manylinux_2_NN_x86_64 or linux_x86_64)")
    carries = not any(name.startswith("libstdc++.so.") for name in needed)
    return Library(source, "libpdvkit.so.0", platform, carries)


def metadata(version: str, library: Optional[Library] = None) -> str:
    """The METADATA of the wheel and the PKG-INFO of the source archive."""
    name, address = maintainer()
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {NAME}",
        f"Version: {version}",
        f"Summary: {SUMMARY}",
        "Author: The pdvkit authors",
        f"Maintainer: {name}",
        f"Maintainer-email: {address}",
        "License: MIT",
        *(f"Classifier: {classifier}" for classifier in CLASSIFIERS),
        "Requires-Python: >=3.8",
        "Description-Content-Type: text/markdown",
        "License-File: LICENSE",
    ]
    readme = (HERE / "README.md").read_text(encoding="utf-8")
    if library is not None and library.carries_runtime:
        lines.append("License-File: RUNTIME-LICENSE")
        readme += DLL_RUNTIME_NOTE if library.inside.endswith(".dll") else RUNTIME_NOTE
    return "\n".join(lines) + "\n\n" + readme


def _epoch() -> int:
    # SOURCE_DATE_EPOCH makes the archive the same for the same commit; zip starts in 1980.
    return max(int(os.environ.get("SOURCE_DATE_EPOCH", time.time())), 315532800)


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _wheel_files(version: str, library: Optional[Library]) -> List[Tuple[str, bytes, int]]:
    """(name in the wheel, content, mode) of every file but RECORD."""
    files = [(f"pdvkit/{name}", (HERE / "pdvkit" / name).read_bytes(), 0o644)
             for name in PACKAGE_FILES]
    if library is not None:
        files.append((f"pdvkit/{library.inside}", library.source.read_bytes(), 0o755))
    info = f"{NAME}-{version}.dist-info"
    tag = f"py3-none-{library.platform if library else 'any'}"
    wheel = ("Wheel-Version: 1.0\nGenerator: pdvkit_build\n"
             f"Root-Is-Purelib: {'false' if library else 'true'}\nTag: {tag}\n")
    files += [
        (f"{info}/METADATA", metadata(version, library).encode("utf-8"), 0o644),
        (f"{info}/WHEEL", wheel.encode("ascii"), 0o644),
        (f"{info}/LICENSE", (HERE / "LICENSE").read_bytes(), 0o644),
        (f"{info}/top_level.txt", b"pdvkit\n", 0o644),
    ]
    if library is not None and library.carries_runtime:
        try:
            runtime = GCC_RUNTIME_LICENSE.read_bytes()
            if library.inside.endswith(".dll"):
                runtime = runtime.rstrip(b"\n") + b"\n\n\n" + MINGW_RUNTIME_LICENSE.read_bytes()
        except OSError as error:
            raise BuildError(f"pdvkit: the bundled library carries the GCC runtime, whose licence "
                             f"the wheel must carry: {error}")
        files.append((f"{info}/RUNTIME-LICENSE", runtime, 0o644))
    return files


def build_wheel(wheel_directory: str, config_settings: ConfigSettings = None,
                metadata_directory: Optional[str] = None) -> str:
    version = project_version()
    library = bundled_library()
    files = _wheel_files(version, library)
    record_name = f"{NAME}-{version}.dist-info/RECORD"
    record = "".join(_record_line(name, data) + "\n" for name, data, _ in files)
    record += f"{record_name},,\n"
    files.append((record_name, record.encode("utf-8"), 0o644))
    filename = f"{NAME}-{version}-py3-none-{library.platform if library else 'any'}.whl"
    stamp = time.gmtime(_epoch())[:6]
    with zipfile.ZipFile(Path(wheel_directory) / filename, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, mode in files:
            entry = zipfile.ZipInfo(name, date_time=(stamp[0], stamp[1], stamp[2], stamp[3],
                                                     stamp[4], stamp[5]))
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    return filename


def build_sdist(sdist_directory: str, config_settings: ConfigSettings = None) -> str:
    version = project_version()
    top = f"{NAME}-{version}"
    filename = f"{top}.tar.gz"
    epoch = _epoch()
    members = [(name, (HERE / name).read_bytes()) for name in SDIST_FILES]
    members.append(("PKG-INFO", metadata(version).encode("utf-8")))
    with tarfile.open(Path(sdist_directory) / filename, "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for name, data in sorted(members):
            entry = tarfile.TarInfo(f"{top}/{name}")
            entry.size, entry.mtime, entry.mode = len(data), epoch, 0o644
            tar.addfile(entry, io.BytesIO(data))
    return filename


def get_requires_for_build_wheel(config_settings: ConfigSettings = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: ConfigSettings = None) -> List[str]:
    return []
