"""What every part of the package shares: the pad's constants, the library's functions and the
texts at the boundary."""
import ctypes
from typing import Any, Callable, Dict, Optional

from ._native import library

PP_OK = 0x0000
PP_WRITE_FAILED = 0x3008
PP_NO_ANSWER = 0x3009
PP_NAK_RECEIVED = 0x3201
PP_CANCELLED = 0x3010
# The longest command a pad takes and the longest answer it gives, in characters.
PP_COMMAND_MAX = 509
PP_ANSWER_MAX = 254

_STATUS_NAMES = {
    PP_OK: "ppOk",
    PP_WRITE_FAILED: "ppWriteFailed",
    PP_NO_ANSWER: "ppNoAnswer",
    PP_NAK_RECEIVED: "ppNakReceived",
    PP_CANCELLED: "ppCancelled",
}

# Why an open failed, by the library's code: the names of its PDVKIT_OPEN_* constants.
OPEN_REASONS = {
    0: "OK",
    1: "NOT_FOUND",
    2: "ACCESS_DENIED",
    3: "BUSY",
    4: "NOT_SERIAL",
    5: "SETTINGS_REFUSED",
    6: "BAD_ARGUMENT",
    7: "NO_RESOURCES",
    8: "OTHER",
}
_OPEN_MESSAGE_MAX = 512

_NO_LIMIT = 0xFFFFFFFF
_ANSWER_SIZE = PP_ANSWER_MAX + 1  # the longest answer and its NUL


class _Routines:
    """The library's functions that the wrappers call. Until the library is loaded each attribute
    is a stand-in that loads it and binds them all; from then on a call finds its function in one
    attribute look-up, with no lock and no check on the way."""

    pdvkit_amount_layout: Callable[[bytes, "ctypes.Array[ctypes.c_char]"], int]
    Extenso: Callable[["ctypes.Array[ctypes.c_char]"], bytes]  # never null
    EditValor: Callable[["ctypes.Array[ctypes.c_char]", bytes, int, int], int]
    TstValor: Callable[[bytes, int, float, float], int]
    ErroCNPJCPFAlfa: Callable[[bytes], int]
    chk_cpf: Callable[[bytes], int]
    chk_cgc: Callable[[bytes], int]
    pdvkit_version: Callable[[], bytes]
    pdvkit_pad_open: Callable[[int], Optional[int]]
    pdvkit_pad_command: Callable[[int, bytes, "ctypes.Array[ctypes.c_char]", int, object], int]
    pdvkit_pad_close: Callable[[int], None]
    pdvkit_pad_cancel: Callable[[int], None]
    pdvkit_pad_open_device: Callable[[bytes], Optional[int]]
    pdvkit_open_error: Callable[[Optional["ctypes.Array[ctypes.c_char]"], int], int]
    pdvkit_open_system_error: Callable[[], int]
    pdvkit_trace_to: Callable[[Optional[bytes]], int]
    pdvkit_ports: Callable[[], Optional[int]]
    pdvkit_ports_count: Callable[[int], int]
    pdvkit_ports_field: Callable[[int, int, bytes], Optional[bytes]]
    pdvkit_ports_free: Callable[[int], None]

    def __init__(self) -> None:
        for name in self.__annotations__:
            setattr(self, name, self._first_call(name))

    def _first_call(self, name: str) -> Callable[..., object]:
        def load_then_call(*args: object) -> object:
            lib = library()
            for routine in self.__annotations__:
                setattr(self, routine, getattr(lib, routine))
            function: Callable[..., object] = getattr(self, name)
            return function(*args)

        return load_then_call


_c = _Routines()


def _encode(text: str, what: str) -> bytes:
    if not isinstance(text, str):
        raise TypeError(f"{what} must be str, not {type(text).__name__}")
    if "\0" in text:
        raise ValueError(f"{what} contains a NUL character")
    return text.encode("latin-1")


def _typed_bytes(text: str, what: str) -> bytes:
    # What a person typed, as the library reads it. A str is encoded at once (the common case);
    # anything else gets _encode's TypeError. A NUL is refused with the text shown.
    try:
        data = text.encode("latin-1")
    except AttributeError:
        data = _encode(text, what)
    if "\0" in text:
        raise ValueError(f"{text!r} contains a NUL character")
    return data


def _width(value: int, what: str, highest: int = 255) -> int:
    # The library takes 8-bit widths and would read 258 as 2: refuse instead.
    if type(value) is int and 0 <= value <= highest:
        return value
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be int, not {type(value).__name__}")
    if not 0 <= value <= highest:
        raise ValueError(f"{what} must be 0 to {highest}, not {value}")
    return int(value)



def bound(namespace: Dict[str, Any], name: str) -> Callable[..., Any]:
    """A stand-in for the module global `_<name>` of `namespace`: its first call loads the library
    and puts the library's function in its place, so that from then on a wrapper reaches the
    function in one global look-up, cheaper than an attribute of _c."""

    def first_call(*args: object) -> Any:
        function = getattr(library(), name)
        namespace["_" + name] = function
        return function(*args)

    return first_call


_version: Optional[str] = None


def library_version() -> str:
    """The version of the loaded library, "X.Y.Z".

    >>> library_version().count(".")
    2
    """
    global _version
    if _version is None:
        _version = _c.pdvkit_version().decode("ascii")
    return _version
