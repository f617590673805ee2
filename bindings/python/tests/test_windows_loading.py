"""The package's Windows loading path, run here with the platform and the pointer size of a
Windows Python in place of this machine's, and ctypes' loader replaced by one that records what
it is asked for: which DLL a 32- or 64-bit Python looks for, in what order, and what it says when
none loads. (No Windows Python runs on this machine; the Windows wheels' check in
tests/packaging runs the same path on the wheels themselves.)"""
import ctypes
from pathlib import Path
from typing import Callable, List, Optional, Set, Tuple

import pytest

from pdvkit import _native

BUNDLED = "the copy in the package"
SYSTEM = ("the system loader", "pdvkit.dll")


@pytest.fixture
def windows_package(tmp_path: Path,
                    monkeypatch: pytest.MonkeyPatch) -> Callable[[int, Set[str]], Path]:
    """make(bits, folders): a package folder holding pdvkit.dll in each of `folders`, seen from
    a Windows Python of `bits` bits."""
    def make(bits: int, folders: Set[str]) -> Path:
        package = tmp_path / "pdvkit"
        for folder in folders:
            (package / folder).mkdir(parents=True)
            (package / folder / "pdvkit.dll").write_bytes(b"MZ")
        monkeypatch.setattr(_native, "__file__", str(package / "_native.py"))
        monkeypatch.setattr(_native.sys, "platform", "win32")
        monkeypatch.setattr(_native, "_pointer_bits", lambda: bits)
        monkeypatch.delenv("PDVKIT_LIBRARY", raising=False)
        return package
    return make


# (the Python's bits, the folders of the package that hold a DLL, PDVKIT_LIBRARY, the places
# looked in: a folder of the package or a place of its own)
CASES: List[Tuple[int, Set[str], Optional[str], List[object]]] = [
    (64, {"win32", "win64"}, None, ["win64", SYSTEM]),
    (32, {"win32", "win64"}, None, ["win32", SYSTEM]),
    # A DLL of the other size is never offered: Windows would refuse it into the process.
    (64, {"win32"}, None, [SYSTEM]),
    (32, {"win64"}, None, [SYSTEM]),
    (64, set(), None, [SYSTEM]),
    # An explicit choice is the only one, even beside a bundled copy.
    (64, {"win64"}, r"C:\pos\pdvkit.dll", [("PDVKIT_LIBRARY", r"C:\pos\pdvkit.dll")]),
]


@pytest.mark.parametrize("bits,folders,configured,places", CASES)
def test_a_windows_python_looks_for_the_dll_of_its_size(
        windows_package, monkeypatch: pytest.MonkeyPatch, bits: int,
        folders: Set[str], configured: Optional[str], places: List[object]) -> None:
    package = windows_package(bits, folders)
    if configured:
        monkeypatch.setenv("PDVKIT_LIBRARY", configured)
    want = [(BUNDLED, str(package.resolve() / place / "pdvkit.dll")) if isinstance(place, str)
            else place for place in places]
    assert _native.candidates() == want


def test_the_bundled_dll_is_loaded_by_its_full_path(windows_package,
                                                    monkeypatch: pytest.MonkeyPatch) -> None:
    package = windows_package(32, {"win32", "win64"})
    asked: List[str] = []

    def load(name: str, *args: object, **kwargs: object) -> str:
        asked.append(name)
        return "handle"
    monkeypatch.setattr(ctypes, "CDLL", load)
    bundled = str(package.resolve() / "win32" / "pdvkit.dll")
    assert _native._load() == ("handle", bundled)
    assert asked == [bundled]


@pytest.mark.parametrize("bits,kit", [(32, "win32"), (64, "win64")])
def test_a_dll_that_does_not_load_names_each_place_and_the_kit(
        windows_package, monkeypatch: pytest.MonkeyPatch, bits: int,
        kit: str) -> None:
    package = windows_package(bits, {kit})
    asked: List[str] = []

    def refuse(name: str, *args: object, **kwargs: object) -> None:
        asked.append(name)
        raise OSError(f"[WinError 193] {name} is not a valid Win32 application")
    monkeypatch.setattr(ctypes, "CDLL", refuse)
    with pytest.raises(OSError) as raised:
        _native._load()
    bundled = str(package.resolve() / kit / "pdvkit.dll")
    assert asked == [bundled, "pdvkit.dll"]
    message = str(raised.value)
    assert f"{BUNDLED}: {bundled}: [WinError 193]" in message
    assert "the system loader: pdvkit.dll: [WinError 193]" in message
    assert f"A {bits}-bit Python needs the pdvkit.dll of the {kit} zip" in message
