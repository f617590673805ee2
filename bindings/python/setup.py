"""Build hooks of the pdvkit Python package: the version, the maintainer, and the library copy a
wheel may carry.

The version is the project version of the C++ build: PDVKIT_VERSION when set, otherwise the
project(... VERSION X.Y.Z) line of the CMakeLists.txt two folders up (this file's place in the
pdvkit tree). The maintainer is that file's set(PDVKIT_MAINTAINER "name <address>"), the one that
the Debian packages and the Windows kits name. The licence, LICENSE, is a link to the tree's.

PDVKIT_WHEEL_LIBRARY names a built library to bundle: libpdvkit.so.0 (or the file it links to)
goes in as pdvkit/libpdvkit.so.0, a pdvkit.dll as pdvkit/win32/pdvkit.dll or
pdvkit/win64/pdvkit.dll by the machine in its PE header. The wheel is then tagged for that
platform (py3-none-linux_x86_64, py3-none-win32, py3-none-win_amd64). Without it the wheel is
pure (py3-none-any) and the package loads the system's library.
"""
import os
import re
import shutil
import struct
import sysconfig
from pathlib import Path

import setuptools
from setuptools import setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
CMAKE_LISTS = HERE.parent.parent / "CMakeLists.txt"


def from_cmake_lists(pattern, what):
    """The first group of pattern in the tree's top CMakeLists.txt."""
    try:
        text = CMAKE_LISTS.read_text(encoding="utf-8")
    except OSError as error:
        raise SystemExit(f"pdvkit: build inside the pdvkit tree, which gives the {what} ({error})")
    match = re.search(pattern, text)
    if not match:
        raise SystemExit(f"pdvkit: no {what} in {CMAKE_LISTS}")
    return match.group(1)


def project_version():
    configured = os.environ.get("PDVKIT_VERSION")
    if configured:
        return configured
    return from_cmake_lists(r"project\(\s*pdvkit\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)",
                            "project(pdvkit VERSION ...)")


def maintainer():
    """(name, address) of set(PDVKIT_MAINTAINER "name <address>")."""
    value = from_cmake_lists(r'set\(\s*PDVKIT_MAINTAINER\s+"([^"]+)"\s*\)', "PDVKIT_MAINTAINER")
    match = re.fullmatch(r"([^<>]+?)\s*<([^<>\s]+@[^<>\s]+)>", value)
    if not match:
        raise SystemExit(f"pdvkit: PDVKIT_MAINTAINER is not \"name <address>\": {value!r}")
    return match.group(1), match.group(2)


def pe_machine(path):
    """The machine field of a PE file's COFF header (0x14c i386, 0x8664 x86-64)."""
    with open(path, "rb") as f:
        header = f.read(4096)
    if header[:2] != b"MZ" or len(header) < 0x40:
        raise SystemExit(f"pdvkit: {path} is not a Windows DLL")
    offset = struct.unpack_from("<I", header, 0x3C)[0]
    if header[offset:offset + 4] != b"PE\0\0":
        raise SystemExit(f"pdvkit: {path} has no PE header")
    return struct.unpack_from("<H", header, offset + 4)[0]


def bundled_library():
    """(source path, path inside the package, wheel platform tag), or None."""
    configured = os.environ.get("PDVKIT_WHEEL_LIBRARY")
    if not configured:
        return None
    source = Path(configured).resolve()
    if not source.is_file():
        raise SystemExit(f"pdvkit: PDVKIT_WHEEL_LIBRARY={configured} is not a file")
    if source.suffix.lower() == ".dll":
        machine = pe_machine(source)
        if machine == 0x14C:
            return source, "win32/pdvkit.dll", "win32"
        if machine == 0x8664:
            return source, "win64/pdvkit.dll", "win_amd64"
        raise SystemExit(f"pdvkit: {source} is for machine {machine:#x}, not x86 or x86-64")
    return source, "libpdvkit.so.0", sysconfig.get_platform().replace("-", "_").replace(".", "_")


BUNDLE = bundled_library()


class BuildPy(build_py):
    def run(self):
        super().run()
        if BUNDLE:
            source, inside, _ = BUNDLE
            target = Path(self.build_lib) / "pdvkit" / inside
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source, target)


commands = {"build_py": BuildPy}
try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel package: setup.py builds and installs, but makes no wheel
    pass
else:

    class BdistWheel(bdist_wheel):
        def get_tag(self):
            if BUNDLE is None:
                return super().get_tag()
            # ctypes only: any Python 3, no ABI of its own, the library's platform.
            return "py3", "none", BUNDLE[2]

    commands["bdist_wheel"] = BdistWheel


class Distribution(setuptools.Distribution):
    def has_ext_modules(self):
        # A bundled library makes the wheel platform-specific, installed into platlib.
        return BUNDLE is not None


MAINTAINER, MAINTAINER_EMAIL = maintainer()
setup(version=project_version(), maintainer=MAINTAINER, maintainer_email=MAINTAINER_EMAIL,
      cmdclass=commands, distclass=Distribution)
