"""pdvkit from Python: money amounts, CPF and CNPJ check digits, and the PIN pad.

Texts cross to the library as Latin-1 bytes: a character outside Latin-1 raises
UnicodeEncodeError (a ValueError), and so does a NUL character, which would cut the text short.
The library is found on first use: PDVKIT_LIBRARY when set, else a copy bundled in the package
(wheels built with one), else the system loader (libpdvkit.so.0, or pdvkit.dll on Windows).
"""
import ctypes
import dataclasses
import os
import sys
import threading
from decimal import Decimal
from typing import Any, Callable, List, Optional, Union

from ._native import library, library_path

__all__ = [
    "PP_OK",
    "PP_CANCELLED",
    "PP_WRITE_FAILED",
    "PP_NO_ANSWER",
    "PP_NAK_RECEIVED",
    "PP_COMMAND_MAX",
    "PP_ANSWER_MAX",
    "OPEN_REASONS",
    "PinPad",
    "PinPadError",
    "PinPadOpenError",
    "PortInfo",
    "amount_in_range",
    "amount_layout",
    "documents",
    "edit_amount",
    "extenso",
    "format_amount",
    "is_valid_cnpj",
    "is_valid_cpf",
    "is_valid_document",
    "library",
    "library_path",
    "library_version",
    "trace_to",
    "list_ports",
]

PP_OK = 0x0000
PP_CANCELLED = 0x3010
PP_WRITE_FAILED = 0x3008
PP_NO_ANSWER = 0x3009
PP_NAK_RECEIVED = 0x3201
# The longest command a pad takes and the longest answer it gives, in characters.
PP_COMMAND_MAX = 509
PP_ANSWER_MAX = 254

_STATUS_NAMES = {
    PP_OK: "ppOk",
    PP_CANCELLED: "ppCancelled",
    PP_WRITE_FAILED: "ppWriteFailed",
    PP_NO_ANSWER: "ppNoAnswer",
    PP_NAK_RECEIVED: "ppNakReceived",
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

# Amounts are read by the library (pdvkit_amount_layout) into a scratch buffer of each thread's,
# and EditValor writes into the same: ctypes lets other threads run during a call, so one shared
# buffer could change under a caller, and a new one for each call costs more than the call. It
# holds a layout (22 characters and the NUL) and EditValor's longest result (17 bytes).
_Scratch = ctypes.c_char * 32
_buffers = threading.local()



def _bound(name: str) -> Callable[..., Any]:
    """A stand-in for the module global `_<name>`: its first call loads the library and puts the
    library's function in its place, so that from then on a wrapper reaches the function in one
    global look-up, cheaper than an attribute of _c."""

    def first_call(*args: object) -> Any:
        function = getattr(library(), name)
        globals()["_" + name] = function
        return function(*args)

    return first_call


# The functions the retail wrappers call, as module globals (see _bound).
_pdvkit_amount_layout: Callable[[bytes, "ctypes.Array[ctypes.c_char]"], int] = \
    _bound("pdvkit_amount_layout")
_Extenso: Callable[["ctypes.Array[ctypes.c_char]"], bytes] = _bound("Extenso")  # never null
_EditValor: Callable[["ctypes.Array[ctypes.c_char]", bytes, int, int], int] = _bound("EditValor")
_TstValor: Callable[[bytes, int, float, float], int] = _bound("TstValor")
_ErroCNPJCPFAlfa: Callable[[bytes], int] = _bound("ErroCNPJCPFAlfa")

_REFUSALS = {
    1: "is not an amount",
    2: "has more than one decimal comma",
    3: "has a '.' after its decimal comma",
    4: "has '.' where no thousands group ends",
    5: "has more than one '.' and no decimal comma",
    6: "has no digits after its decimal separator",
    7: "has more than two decimals",
    8: "has more than 15 integer digits",
}


def _new_scratch() -> "ctypes.Array[ctypes.c_char]":
    scratch = _Scratch()
    _buffers.scratch = scratch
    return scratch


def _refused(amount: object, refusal: int) -> ValueError:
    reason = _REFUSALS.get(refusal, f"is refused ({refusal})")
    return ValueError(f"{amount!r} {reason} (write 1234,56 or 1234.56 or 1.234,56)")


def _decimal_text(amount: Decimal) -> bytes:
    """A Decimal as the library reads amounts, at its exact value: "1234,50" for Decimal("1234.50"),
    "1,23" for Decimal("1.230"), whose third decimal is a trailing zero."""
    if not amount.is_finite():
        raise ValueError(f"{amount!r} is not an amount")
    if amount.is_zero():
        return b"0"
    if amount.is_signed():
        raise ValueError(f"{amount!r} is negative")
    if amount.adjusted() > 14:  # checked before the digits are written out: Decimal("1E+999999")
        raise ValueError(f"{amount!r} has more than 15 integer digits")
    _, digits, exponent = amount.as_tuple()
    assert isinstance(exponent, int)  # a finite Decimal's
    kept = len(digits)
    while exponent < -2 and digits[kept - 1] == 0:
        kept -= 1
        exponent += 1
    if exponent < -2:
        raise ValueError(f"{amount!r} has more than two decimals")
    coefficient = "".join(map(str, digits[:kept]))
    if exponent >= 0:
        return (coefficient + "0" * exponent).encode("ascii")
    coefficient = coefficient.rjust(1 - exponent, "0")
    return f"{coefficient[:exponent]},{coefficient[exponent:]}".encode("ascii")


def _amount_bytes(amount: Union[str, Decimal]) -> bytes:
    # What the wrappers' common case (a str without NUL) does not cover: a Decimal, or an error.
    if isinstance(amount, Decimal):
        return _decimal_text(amount)
    if not isinstance(amount, str):
        raise TypeError(f"amount must be str or decimal.Decimal, not {type(amount).__name__}")
    return _encode(amount, "amount")


def amount_layout(amount: Union[str, Decimal]) -> str:
    """The amount in the 22-character layout of the words ("000.000.000.001.234,56"), read as
    every pdvkit program reads an amount (pdvkit_amount_layout): digits with one decimal separator,
    "," or ".", and thousands dots only with a decimal comma; at most two decimals and 15 integer
    digits. A decimal.Decimal is taken at its exact value. ValueError, saying why, for anything
    else.

    >>> amount_layout("1.234,56"), amount_layout("7.5")
    ('000.000.000.001.234,56', '000.000.000.000.007,50')
    >>> amount_layout("1.234")
    Traceback (most recent call last):
    ...
    ValueError: '1.234' has more than two decimals (write 1234,56 or 1234.56 or 1.234,56)
    """
    try:
        data = amount.encode("latin-1")  # type: ignore[union-attr]
    except AttributeError:
        data = _amount_bytes(amount)
    else:
        if "\0" in amount:  # type: ignore[operator]
            raise ValueError(f"{amount!r} contains a NUL character")
    try:
        layout = _buffers.scratch
    except AttributeError:
        layout = _new_scratch()
    refusal = _pdvkit_amount_layout(data, layout)
    if refusal:
        raise _refused(amount, refusal)
    text: bytes = layout.value
    return text.decode("latin-1")


def extenso(amount: Union[str, Decimal]) -> str:
    """The amount in Portuguese words, upper case without accents, without the trailing blank the
    library writes. The amount is read as amount_layout() reads it: "1234,56", "1234.56",
    "1.234,56" or a decimal.Decimal alike. One hundred reads "cem" in lower case, as the library
    writes it; a zero amount gives "". ValueError, saying why, for what is not an amount.

    >>> extenso("1234,56")
    'UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS'
    >>> extenso(Decimal("2.50")), extenso("1.000.000,00")
    ('DOIS REAIS E CINQUENTA CENTAVOS', 'UM MILHAO DE REAIS')
    """
    # The reading is written out in each of the three amount functions: one call more would cost
    # a fifth of the 0.5 µs the wrapper may add (Python 3.8).
    try:
        data = amount.encode("latin-1")  # type: ignore[union-attr]
    except AttributeError:
        data = _amount_bytes(amount)
    else:
        if "\0" in amount:  # type: ignore[operator]
            raise ValueError(f"{amount!r} contains a NUL character")
    try:
        layout = _buffers.scratch
    except AttributeError:
        layout = _new_scratch()
    refusal = _pdvkit_amount_layout(data, layout)
    if refusal:
        raise _refused(amount, refusal)
    # The words of a layout the library made end in one blank.
    return _Extenso(layout)[:-1].decode("latin-1")


def format_amount(amount: Union[str, Decimal]) -> str:
    """The amount laid out for display: thousands dots, a decimal comma and two decimals, no
    leading zeros ("0,50"). Read as amount_layout() reads it: "12345.6", "12.345,6", "0012345,60"
    and Decimal("12345.6") all give "12.345,60". ValueError, saying why, for what is not an amount.

    >>> format_amount("0012345,67"), format_amount("1234.5"), format_amount(Decimal("0.5"))
    ('12.345,67', '1.234,50', '0,50')
    """
    try:
        data = amount.encode("latin-1")  # type: ignore[union-attr]
    except AttributeError:
        data = _amount_bytes(amount)
    else:
        if "\0" in amount:  # type: ignore[operator]
            raise ValueError(f"{amount!r} contains a NUL character")
    try:
        layout = _buffers.scratch
    except AttributeError:
        layout = _new_scratch()
    refusal = _pdvkit_amount_layout(data, layout)
    if refusal:
        raise _refused(amount, refusal)
    # The layout has the dots and the comma already: what is left of it after its leading zeros.
    value: bytes = layout.value
    shown = value.lstrip(b"0.").decode("latin-1")
    return "0" + shown if shown[0] == "," else shown


def edit_amount(text: str, integers: int = 13, decimals: int = 2) -> str:
    """EditValor: the typed amount as fixed-width digits without a separator, the integer part
    zero-padded to `integers` characters and the decimals to `decimals`. The text is read as
    EditValor reads it (the first "." or else the first "," separates), not as amount_layout()
    does. ValueError when the library refuses it (wider than the widths, more than 15 characters
    in all, an exponent out of range, inf or nan).

    >>> edit_amount("12,3")
    '000000000001230'
    >>> edit_amount("12,3", integers=4, decimals=3)
    '0012300'
    """
    data = _typed_bytes(text, "text")
    # Both widths at once: an int outside 0 to 255 has a bit at 256 or above (a negative one too).
    if integers.__class__ is not int or decimals.__class__ is not int or \
            (integers | decimals) >> 8:
        integers = _width(integers, "integers")
        decimals = _width(decimals, "decimals")
    try:
        output = _buffers.scratch
    except AttributeError:
        output = _new_scratch()
    if not _EditValor(output, data, integers, decimals):
        raise ValueError(f"{text!r} does not edit into {integers} integer and {decimals} decimal"
                         " places")
    edited: bytes = output.value
    return edited.decode("latin-1")


def amount_in_range(text: str, decimals: int, low: Union[int, float],
                    high: Union[int, float]) -> bool:
    """TstValor: True when the typed amount edits with `decimals` decimals and lies within `low`
    to `high` inclusive, both given in the smallest unit (the amount times 10 to the `decimals`):
    with 2 decimals, "12,50" is 1250, so accepting 1,00 to 50,00 takes 100 and 5000. False for a
    text that does not edit, as the library cannot tell the two apart. The text is read as
    EditValor reads it.

    >>> amount_in_range("12,50", 2, 100, 5000)
    True
    >>> amount_in_range("50,01", 2, 100, 5000)
    False
    """
    data = _typed_bytes(text, "text")
    if decimals.__class__ is not int or decimals >> 8:
        decimals = _width(decimals, "decimals")
    return _TstValor(data, decimals, low, high) != 0


# ---- Documents -----------------------------------------------------------------------------------

# What the check skips of a number as typed (dots, dashes, slashes, blanks: every byte but the
# digits and the letters). Deleting these leaves what it reads, in one pass of bytes.translate.
_SKIPPED = bytes(b for b in range(256) if not chr(b).isascii() or not chr(b).isalnum())


def _valid_document(text: str, significant: Optional[int]) -> bool:
    # Whether the library's check takes the number as typed and, unless `significant` is None, it
    # has that many digits and letters: 11 for a CPF, 14 for a CNPJ.
    data = _typed_bytes(text, "number")
    if _ErroCNPJCPFAlfa(data) != 0:
        return False
    return significant is None or len(data.translate(None, _SKIPPED)) == significant


def is_valid_cpf(text: str) -> bool:
    """True for a valid CPF as typed; any CNPJ gives False.

    >>> is_valid_cpf("123.456.789-09")
    True
    >>> is_valid_cpf("123.456.789-10")
    False
    """
    return _valid_document(text, 11)


def is_valid_cnpj(text: str) -> bool:
    """True for a valid CNPJ as typed, the alphanumeric one included; any CPF gives False.

    >>> is_valid_cnpj("12.ABC.345/01DE-35")
    True
    >>> is_valid_cnpj("123.456.789-09")
    False
    """
    return _valid_document(text, 14)


def is_valid_document(text: str) -> bool:
    """True for a valid CPF or CNPJ as typed.

    >>> is_valid_document("11.222.333/0001-81"), is_valid_document("123.456.789-09")
    (True, True)
    """
    return _valid_document(text, None)


# Formatting, compacting and check digits of CPF and CNPJ numbers, with the reason when one is
# wrong; it calls the library through _c above.
from . import documents  # noqa: E402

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


def _system_path(path: "Union[str, os.PathLike[str]]", what: str) -> bytes:
    """A path as the library's system calls take it: the file system's encoding on Linux, the ANSI
    code page (CreateFileA's) on Windows, where os.fsencode would give UTF-8."""
    text = os.fspath(path)
    if not isinstance(text, str):
        raise TypeError(f"{what} must be str or a path, not {type(text).__name__}")
    if "\0" in text:
        raise ValueError(f"{what} contains a NUL character")
    if sys.platform == "win32":
        try:
            return text.encode("mbcs", "strict")
        except UnicodeEncodeError as error:
            raise ValueError(f"{what} has characters the ANSI code page lacks: {text!r}") from error
    return os.fsencode(text)


def _system_error(code: int, message: str, path: Optional[str] = None) -> "tuple[object, ...]":
    """OSError's arguments for the system's `code`: errno on Linux, winerror on Windows."""
    if sys.platform == "win32":
        return (None, message, path, code or None)
    return (code or None, message, path)


class PinPadOpenError(OSError):
    """A pad that did not open: `reason` ("BUSY", as the library's PDVKIT_OPEN_BUSY names it),
    `reason_code` (3), the system's error (`errno` on Linux, `winerror` on Windows; None when the
    system gave none) and the library's one-line `message`, which str() gives too. An OSError, so
    that `except OSError` catches it.

    >>> error = PinPadOpenError(3, 16, "cannot open /dev/ttyUSB0: in use (EBUSY)")
    >>> error.reason, error.reason_code, isinstance(error, OSError), str(error)
    ('BUSY', 3, True, 'cannot open /dev/ttyUSB0: in use (EBUSY)')
    """

    def __init__(self, reason_code: int, system_error: int, message: str) -> None:
        super().__init__(*_system_error(system_error, message))
        self.reason_code = reason_code
        self.reason = OPEN_REASONS.get(reason_code, "OTHER")
        self.message = message

    def __str__(self) -> str:
        return self.message


def _open_failure() -> PinPadOpenError:
    """The calling thread's last failed open, as the exception to raise."""
    message = ctypes.create_string_buffer(_OPEN_MESSAGE_MAX)
    reason = _c.pdvkit_open_error(message, _OPEN_MESSAGE_MAX)
    system_error = _c.pdvkit_open_system_error()
    return PinPadOpenError(reason, system_error, message.value.decode("utf-8", "replace"))


def trace_to(path: "Optional[Union[str, os.PathLike[str]]]") -> None:
    """Traces the line of the pads opened from now on into the file `path` (created, readable by
    its owner only, when missing; a relative path is taken against the current folder now), in
    place of PDVKIT_TRACE; None turns the trace off for them. Pads open already keep their trace.
    OSError, with the system's error, when the library refuses the file (a link, a folder, a file
    others may write).

    >>> import os, tempfile
    >>> folder = tempfile.mkdtemp()
    >>> trace_to(os.path.join(folder, "pad.log"))
    >>> os.path.exists(os.path.join(folder, "pad.log"))
    True
    >>> try:
    ...     trace_to(folder)
    ... except OSError:
    ...     print("a folder is refused")
    a folder is refused
    >>> trace_to(None)
    """
    data = None if path is None else _system_path(path, "path")
    code = _c.pdvkit_trace_to(data)
    if code != 0:
        raise OSError(*_system_error(code, "pdvkit: the trace file is refused", os.fspath(path)
                                     if path is not None else None))


class PinPad:
    """The PIN pad on COM port `port` (1 is COM1; on Linux the device named by PDVKIT_COM<n>, else
    /dev/ttyS<n-1>), or on the device named `device` ("/dev/ttyUSB0", a /dev/serial/by-id link,
    "COM7"), open until close() or the end of a with block. PinPadOpenError, an OSError, when it
    does not open.

    Pads on different ports may run at once on different threads. One PinPad runs one exchange at
    a time: a second thread's command waits for the first's.

    >>> with PinPad(1) as pad:  # doctest: +SKIP
    ...     pad.command("A1", timeout_ms=2000)
    'OK'
    >>> try:
    ...     PinPad(device="/dev/pdvkit-no-such-pad")
    ... except PinPadOpenError as error:
    ...     print(error.reason, error.errno)
    NOT_FOUND 2
    """

    def __init__(self, port: Optional[int] = None, *,
                 device: "Optional[Union[str, os.PathLike[str]]]" = None) -> None:
        if (port is None) == (device is None):
            raise TypeError("PinPad takes a port or a device, and not both")
        self._lock = threading.Lock()
        self._handle: Optional[int] = None
        if device is not None:
            self.port: Optional[int] = None
            self.device = os.fspath(device)
            handle = _c.pdvkit_pad_open_device(_system_path(device, "device"))
        else:
            assert port is not None
            self.port = _width(port, "port")
            self.device = f"COM{port}"
            handle = _c.pdvkit_pad_open(port)
        if not handle:
            raise _open_failure()
        self._handle = handle

    @property
    def closed(self) -> bool:
        return self._handle is None

    def command(self, text: str, timeout_ms: Optional[int] = 2000) -> str:
        """Sends `text` (at most PP_COMMAND_MAX, 509, characters) and returns the pad's answer (Latin-1), waiting up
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
        return f"<pdvkit.PinPad {self.device}{' closed' if self.closed else ''}>"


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
