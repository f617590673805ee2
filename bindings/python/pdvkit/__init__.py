"""pdvkit from Python: money amounts, CPF and CNPJ check digits, and the PIN pad.

Texts cross to the library as Latin-1 bytes: a character outside Latin-1 raises
UnicodeEncodeError (a ValueError), and so does a NUL character, which would cut the text short.
The library is found on first use: PDVKIT_LIBRARY when set, else a copy bundled in the package
(wheels built with one), else the system loader (libpdvkit.so.0, or pdvkit.dll on Windows).
"""
import ctypes
import dataclasses
import threading
from typing import Callable, List, Optional, Union

from ._native import library, library_path

__all__ = [
    "PP_OK",
    "PP_WRITE_FAILED",
    "PP_NO_ANSWER",
    "PP_NAK_RECEIVED",
    "PinPad",
    "PinPadError",
    "PortInfo",
    "amount_in_range",
    "amount_layout",
    "edit_amount",
    "extenso",
    "format_amount",
    "is_valid_cnpj",
    "is_valid_cpf",
    "is_valid_document",
    "library",
    "library_path",
    "library_version",
    "list_ports",
]

PP_OK = 0x0000
PP_WRITE_FAILED = 0x3008
PP_NO_ANSWER = 0x3009
PP_NAK_RECEIVED = 0x3201

_STATUS_NAMES = {
    PP_OK: "ppOk",
    PP_WRITE_FAILED: "ppWriteFailed",
    PP_NO_ANSWER: "ppNoAnswer",
    PP_NAK_RECEIVED: "ppNakReceived",
}

_NO_LIMIT = 0xFFFFFFFF
_ANSWER_SIZE = 255  # the longest answer, 254 bytes, and its NUL
_EDIT_SIZE = 32  # EditValor's longest result is 17 bytes with its NUL


class _Routines:
    """The library's functions that the wrappers call. Until the library is loaded each attribute
    is a stand-in that loads it and binds them all; from then on a call finds its function in one
    attribute look-up, with no lock and no check on the way."""

    FormatValor: Callable[[bytes], Optional[bytes]]
    Extenso: Callable[[bytes], Optional[bytes]]
    Format: Callable[[bytes], Optional[bytes]]
    EditValor: Callable[["ctypes.Array[ctypes.c_char]", bytes, int, int], int]
    TstValor: Callable[[bytes, int, float, float], int]
    ErroCNPJCPFAlfa: Callable[[bytes], int]
    pdvkit_version: Callable[[], bytes]
    pdvkit_pad_open: Callable[[int], Optional[int]]
    pdvkit_pad_command: Callable[[int, bytes, "ctypes.Array[ctypes.c_char]", int, object], int]
    pdvkit_pad_close: Callable[[int], None]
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


def _width(value: int, what: str, highest: int = 255) -> int:
    # The library takes 8-bit widths and would read 258 as 2: refuse instead.
    if type(value) is int and 0 <= value <= highest:
        return value
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be int, not {type(value).__name__}")
    if not 0 <= value <= highest:
        raise ValueError(f"{what} must be 0 to {highest}, not {value}")
    return int(value)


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


# ---- Amounts -------------------------------------------------------------------------------------


def amount_layout(text: str) -> str:
    """FormatValor: an amount typed as digits and an optional decimal comma ("1234,56") in the
    22-character layout of the example. Characters are placed as they are, unchecked; at most two
    decimals are kept, without rounding. ValueError when the integer part has more than
    15 characters.

    >>> amount_layout("1234,56")
    '000.000.000.001.234,56'
    """
    layout = _c.FormatValor(_encode(text, "text"))
    if not layout:
        raise ValueError(f"{text!r} does not fit the amount layout (more than 15 integer digits)")
    return layout.decode("latin-1")


def extenso(amount: str) -> str:
    """The amount as typed ("1234,56": digits and an optional decimal comma) in Portuguese words,
    upper case without accents, and without the trailing blank the library writes. One hundred
    reads "cem" in lower case, as the library writes it; a zero amount gives "". ValueError for
    an empty text, a character other than digits and one comma, more than two decimals (which the
    layout would drop) or more than 15 integer digits.

    >>> extenso("1234,56")
    'UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS'
    >>> extenso("2,5")
    'DOIS REAIS E CINQUENTA CENTAVOS'
    """
    # The common case without a call of _encode, which gives the errors.
    if type(amount) is str and "\0" not in amount:
        data = amount.encode("latin-1")
    else:
        data = _encode(amount, "amount")
    comma = amount.find(",")
    if not amount or (comma >= 0 and len(amount) - comma > 3):
        raise ValueError(f"{amount!r} is not an amount with at most two decimals")
    layout = _c.FormatValor(data)
    words = _c.Extenso(layout) if layout else b""
    if not words:
        raise ValueError(f"{amount!r} is not an amount (digits and one decimal comma)")
    return words.decode("latin-1").rstrip(" ")


def format_amount(text: str) -> str:
    """Format: an amount text with a decimal comma laid out for display, leading zeros dropped and
    thousands dots added. A text without a comma gives the mask "###.###.###,##". ValueError when
    the result would pass 19 characters.

    >>> format_amount("0012345,67")
    '12.345,67'
    """
    result = _c.Format(_encode(text, "text"))
    if not result:
        raise ValueError(f"{text!r} does not fit the display layout (19 characters)")
    return result.decode("latin-1")


def edit_amount(text: str, integers: int = 13, decimals: int = 2) -> str:
    """EditValor: the typed amount as fixed-width digits without a separator, the integer part
    zero-padded to `integers` characters and the decimals to `decimals`. ValueError when the
    library refuses it (wider than the widths, more than 15 characters in all, an exponent out of
    range, inf or nan).

    >>> edit_amount("12,3")
    '000000000001230'
    >>> edit_amount("12,3", integers=4, decimals=3)
    '0012300'
    """
    data = _encode(text, "text")
    if type(integers) is not int or not 0 <= integers <= 255:
        _width(integers, "integers")
    if type(decimals) is not int or not 0 <= decimals <= 255:
        _width(decimals, "decimals")
    output = ctypes.create_string_buffer(_EDIT_SIZE)
    if not _c.EditValor(output, data, integers, decimals):
        raise ValueError(f"{text!r} does not edit into {integers} integer and {decimals} decimal"
                         " places")
    return output.value.decode("latin-1")


def amount_in_range(text: str, decimals: int, low: Union[int, float],
                    high: Union[int, float]) -> bool:
    """TstValor: True when the typed amount edits with `decimals` decimals and lies within `low`
    to `high` inclusive, both given in the smallest unit (the amount times 10 to the `decimals`):
    with 2 decimals, "12,50" is 1250, so accepting 1,00 to 50,00 takes 100 and 5000. False for a
    text that does not edit, as the library cannot tell the two apart.

    >>> amount_in_range("12,50", 2, 100, 5000)
    True
    >>> amount_in_range("50,01", 2, 100, 5000)
    False
    """
    return _c.TstValor(_encode(text, "text"), _width(decimals, "decimals"), low, high) != 0


# ---- Documents -----------------------------------------------------------------------------------

# What the check reads of a number as typed; the rest (dots, dashes, slashes, blanks) it skips.
# Deleting these leaves what it skips, in one pass of bytes.translate.
_KEPT = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def is_valid_cpf(text: str) -> bool:
    """True for a valid CPF as typed; any CNPJ gives False.

    >>> is_valid_cpf("123.456.789-09")
    True
    >>> is_valid_cpf("123.456.789-10")
    False
    """
    data = _encode(text, "number")
    return _c.ErroCNPJCPFAlfa(data) == 0 and len(data) - len(data.translate(None, _KEPT)) == 11


def is_valid_cnpj(text: str) -> bool:
    """True for a valid CNPJ as typed, the alphanumeric one included; any CPF gives False.

    >>> is_valid_cnpj("12.ABC.345/01DE-35")
    True
    >>> is_valid_cnpj("123.456.789-09")
    False
    """
    data = _encode(text, "number")
    return _c.ErroCNPJCPFAlfa(data) == 0 and len(data) - len(data.translate(None, _KEPT)) == 14


def is_valid_document(text: str) -> bool:
    """True for a valid CPF or CNPJ as typed.

    >>> is_valid_document("11.222.333/0001-81"), is_valid_document("123.456.789-09")
    (True, True)
    """
    return _c.ErroCNPJCPFAlfa(_encode(text, "number")) == 0


# ---- The PIN pad ---------------------------------------------------------------------------------


class PinPadError(Exception):
    """An exchange with the pad ended in a status other than ppOk: `status`, its name
    `status_name` and the `command` sent.

    >>> error = PinPadError(PP_NO_ANSWER, "A1")
    >>> error.status_name, hex(error.status), str(error)
    ('ppNoAnswer', '0x3009', "'A1': ppNoAnswer (0x3009)")
    """

    def __init__(self, status: int, command: str) -> None:
        self.status = status
        self.status_name = _STATUS_NAMES.get(status, f"status {status:#06x}")
        self.command = command
        super().__init__(f"{command!r}: {self.status_name} ({status:#06x})")


class PinPad:
    """The PIN pad on COM port `port` (1 is COM1; on Linux the device named by PDVKIT_COM<n>, else
    /dev/ttyS<n-1>), open until close() or the end of a with block. OSError when the port does
    not open.

    Pads on different ports may run at once on different threads. One PinPad runs one exchange at
    a time: a second thread's command waits for the first's.

    >>> with PinPad(1) as pad:  # doctest: +SKIP
    ...     pad.command("A1", timeout_ms=2000)
    'OK'
    >>> try:
    ...     PinPad(200)  # no such port
    ... except OSError:
    ...     print("COM200 does not open")
    COM200 does not open
    """

    def __init__(self, port: int) -> None:
        self.port = _width(port, "port")
        self._lock = threading.Lock()
        self._handle: Optional[int] = _c.pdvkit_pad_open(port)
        if not self._handle:
            self._handle = None
            raise OSError(f"pdvkit: COM{port} does not open (no device, in use, or not a serial"
                          " port)")

    @property
    def closed(self) -> bool:
        return self._handle is None

    def command(self, text: str, timeout_ms: Optional[int] = 2000) -> str:
        """Sends `text` (at most 509 characters) and returns the pad's answer (Latin-1), waiting up
        to `timeout_ms` for it to begin; None waits without limit, and 0 reads no answer and
        returns "". Raises PinPadError on any status but ppOk, ValueError once closed.

        >>> PinPad(1).command("A1")  # doctest: +SKIP
        'OK'
        """
        data = _encode(text, "command")
        if timeout_ms is None:
            timeout_ms = _NO_LIMIT
        elif isinstance(timeout_ms, bool) or not isinstance(timeout_ms, int):
            raise TypeError(f"timeout_ms must be int or None, not {type(timeout_ms).__name__}")
        elif not 0 <= timeout_ms < _NO_LIMIT:
            raise ValueError(f"timeout_ms must be 0 to {_NO_LIMIT - 1} or None, not {timeout_ms}")
        answer = ctypes.create_string_buffer(_ANSWER_SIZE)
        length = ctypes.c_uint8(0)
        with self._lock:
            if self._handle is None:
                raise ValueError("the PinPad is closed")
            status = _c.pdvkit_pad_command(self._handle, data, answer, timeout_ms,
                                                  ctypes.byref(length))
        if status != PP_OK:
            raise PinPadError(status, text)
        return answer.raw[:length.value].decode("latin-1")

    def close(self) -> None:
        """Closes the port; a second close does nothing."""
        with self._lock:
            if self._handle is not None:
                _c.pdvkit_pad_close(self._handle)
                self._handle = None

    def __enter__(self) -> "PinPad":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        # A PinPad dropped without close() still frees its port.
        if getattr(self, "_handle", None) is not None:
            self.close()

    def __repr__(self) -> str:
        return f"<pdvkit.PinPad COM{self.port}{' closed' if self.closed else ''}>"


# ---- The serial ports ----------------------------------------------------------------------------


@dataclasses.dataclass(frozen=True)
class PortInfo:
    """One serial port as list_ports() found it. Every field but `device` is None where the port
    does not have it. `device` is what a pad is opened by ("/dev/ttyUSB0", "COM7"); `com` the
    number that PinPad(n) reaches it by, as digits; `description` a friendly name; `by_id` and
    `by_path` Linux's stable names; `vendor_id` and `product_id` four lower-case hex digits and
    `serial`, `manufacturer`, `product` and `usb_interface` the USB adapter's; `driver` the
    kernel driver (the service on Windows); `accessible` whether this user may open it (None on
    Windows, where only an open would tell) and `reason` why not.

    >>> PortInfo(device="COM7", com="7").com
    '7'
    """

    device: str
    com: Optional[str] = None
    description: Optional[str] = None
    by_id: Optional[str] = None
    by_path: Optional[str] = None
    vendor_id: Optional[str] = None
    product_id: Optional[str] = None
    serial: Optional[str] = None
    manufacturer: Optional[str] = None
    product: Optional[str] = None
    usb_interface: Optional[str] = None
    driver: Optional[str] = None
    accessible: Optional[bool] = None
    reason: Optional[str] = None


_PORT_TEXTS = [field.name for field in dataclasses.fields(PortInfo) if field.name != "accessible"]


def list_ports() -> List[PortInfo]:
    """The serial ports there are now, ordered by device name (COM2 before COM10), without
    opening any. MemoryError when the library had no memory for the list.

    >>> all(isinstance(port, PortInfo) for port in list_ports())
    True
    """
    made = _c.pdvkit_ports()
    if not made:
        raise MemoryError("pdvkit: no memory for the list of ports")
    handle: int = made

    def text(index: int, name: str) -> Optional[str]:
        value = _c.pdvkit_ports_field(handle, index, name.encode("ascii"))
        return None if value is None else value.decode("utf-8")  # UTF-8, as the library promises

    try:
        ports = []
        for index in range(_c.pdvkit_ports_count(handle)):
            accessible = text(index, "accessible")
            fields = {name: text(index, name) for name in _PORT_TEXTS}
            ports.append(PortInfo(accessible=None if accessible is None else accessible == "true",
                                  **fields))  # type: ignore[arg-type]
        return ports
    finally:
        _c.pdvkit_ports_free(handle)
