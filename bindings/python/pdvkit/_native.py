"""Finding and loading the pdvkit library, and the prototypes of its plain functions."""
import ctypes
import os
import struct
import sys
import threading
from pathlib import Path
from typing import List, Optional, Tuple

c_char_p = ctypes.c_char_p
c_int = ctypes.c_int
c_ubyte = ctypes.c_ubyte
c_double = ctypes.c_double
c_uint16 = ctypes.c_uint16
c_uint32 = ctypes.c_uint32
c_void_p = ctypes.c_void_p
P = ctypes.POINTER

# name: (result type, argument types). Texts the library only reads are c_char_p (bytes); buffers
# it writes are passed as ctypes string buffers, which c_char_p accepts too.
PROTOTYPES = {
    # string primitives
    "StrIns": (None, [c_char_p, c_ubyte, c_char_p]),
    "StrDel": (None, [c_char_p, c_ubyte, c_ubyte]),
    "StrPos": (c_int, [c_char_p, ctypes.c_char]),
    "RTrim": (None, [c_char_p, ctypes.c_char]),
    "LTrim": (None, [c_char_p, ctypes.c_char]),
    "Trim": (None, [c_char_p, ctypes.c_char]),
    "StrBlank": (c_int, [c_char_p]),
    "StrChange": (None, [c_char_p, ctypes.c_char, ctypes.c_char]),
    "StrNum": (c_int, [c_char_p]),
    "StrPrintable": (c_int, [c_char_p]),
    "Chr2Str": (None, [c_char_p, c_char_p, c_ubyte]),
    "Chr2Int": (c_int, [c_char_p, c_ubyte]),
    # CPF and CNPJ
    "chk_cpf": (c_int, [c_char_p]),
    "chk_cgc": (c_int, [c_char_p]),
    "ErroCNPJCPF": (c_int, [c_char_p]),
    "ErroCNPJCPFAlfa": (c_int, [c_char_p]),
    # hex, BCD, bit flags
    "ASC2Bin": (None, [c_char_p, c_char_p, c_int]),
    "Bin2ASC": (None, [c_char_p, c_char_p, c_int]),
    "Str2BCD": (None, [c_char_p, P(c_ubyte)]),
    "BCD2Str": (None, [c_char_p, c_ubyte]),
    "isON": (c_int, [c_char_p, c_int]),
    # host utilities
    "StuffKbd": (None, [c_char_p]),
    "Scramble": (None, [c_char_p, c_char_p, P(c_uint32)]),
    # money
    "EditValor": (c_int, [c_char_p, c_char_p, c_ubyte, c_ubyte]),
    "TstValor": (c_int, [c_char_p, c_ubyte, c_double, c_double]),
    "OutOfRange": (c_int, [c_double, c_double, c_double]),
    "Format": (c_char_p, [c_char_p]),
    "FormatValor": (c_char_p, [c_char_p]),
    "Extenso": (c_char_p, [c_char_p]),
    "pdvkit_amount_layout": (c_int, [c_char_p, c_char_p]),
    # the PIN pad, flat
    "IsNT": (c_int, []),
    "LRC": (ctypes.c_char, [c_uint32, c_char_p]),
    "VerifoneOpen": (c_void_p, [ctypes.c_int32]),
    "VerifoneComando": (c_uint16, [c_char_p, c_char_p, c_uint32, P(ctypes.c_uint8)]),
    "VerifoneClose": (None, []),
    # the PIN pad through a handle, and the version
    "pdvkit_pad_open": (c_void_p, [c_int]),
    "pdvkit_pad_command": (c_uint16, [c_void_p, c_char_p, c_char_p, c_uint32, P(ctypes.c_uint8)]),
    "pdvkit_pad_close": (None, [c_void_p]),
    "pdvkit_pad_cancel": (None, [c_void_p]),
    "pdvkit_cancel_current": (None, []),
    "pdvkit_version": (c_char_p, []),
    # a pad opened by device name, why an open failed, the trace file from inside the program
    "pdvkit_pad_open_device": (c_void_p, [c_char_p]),
    "pdvkit_open_error": (c_int, [c_char_p, c_uint32]),
    "pdvkit_open_system_error": (c_int, []),
    "pdvkit_trace_to": (c_int, [c_char_p]),
    # the serial ports of the machine
    "pdvkit_ports": (c_void_p, []),
    "pdvkit_ports_count": (c_uint32, [c_void_p]),
    "pdvkit_ports_field": (c_char_p, [c_void_p, c_uint32, c_char_p]),
    "pdvkit_ports_free": (None, [c_void_p]),
}

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None
_library_path: Optional[str] = None


def _pointer_bits() -> int:
    return struct.calcsize("P") * 8


def candidates() -> List[Tuple[str, str]]:
    """The places the library is looked for, in order, as (where it comes from, name or path)."""
    configured = os.environ.get("PDVKIT_LIBRARY")
    if configured:
        # An explicit choice is the only one: a copy found elsewhere would hide its mistake.
        return [("PDVKIT_LIBRARY", configured)]
    here = Path(__file__).resolve().parent
    if sys.platform == "win32":
        # A 64-bit Python loads only the 64-bit DLL, a 32-bit one only the 32-bit DLL.
        folder = "win64" if _pointer_bits() == 64 else "win32"
        bundled, system = here / folder / "pdvkit.dll", "pdvkit.dll"
    else:
        bundled, system = here / "libpdvkit.so.0", "libpdvkit.so.0"
    found = []
    if bundled.is_file():
        found.append(("the copy in the package", str(bundled)))
    found.append(("the system loader", system))
    return found


def _load() -> Tuple[ctypes.CDLL, str]:
    failures = []
    for origin, name in candidates():
        try:
            return ctypes.CDLL(name), name
        except OSError as error:
            failures.append(f"{origin}: {name}: {error}")
    hint = ""
    if sys.platform == "win32":
        zip_name = "win64" if _pointer_bits() == 64 else "win32"
        hint = (f" A {_pointer_bits()}-bit Python needs the pdvkit.dll of the {zip_name} zip;"
                " the other one does not load.")
    raise OSError("pdvkit: the library does not load (" + "; ".join(failures) + ")." + hint)


def library() -> ctypes.CDLL:
    """The loaded library with the prototypes of every plain function set (loaded on first use).

    >>> library().ErroCNPJCPFAlfa(b"123.456.789-09")
    0
    """
    global _library, _library_path
    loaded = _library
    if loaded is not None:  # once loaded, it stays: no lock on the way to a call
        return loaded
    with _lock:
        if _library is None:
            lib, path = _load()
            for name, (restype, argtypes) in PROTOTYPES.items():
                function = getattr(lib, name)
                function.restype = restype
                function.argtypes = argtypes
            _library_path, _library = path, lib
        return _library


def library_path() -> str:
    """What the library was loaded from: a path, or the name the system loader resolved.

    >>> "libpdvkit.so" in library_path()
    True
    """
    library()
    assert _library_path is not None
    return _library_path
