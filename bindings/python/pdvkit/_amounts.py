"""Money amounts as an operator types them: the layout, the words, the display, the edited
digits and the range test."""
import ctypes
import threading
from decimal import Decimal
from typing import Callable, Union

from ._core import _encode, _typed_bytes, _width, bound

# Amounts are read by the library (pdvkit_amount_layout) into a scratch buffer of each thread's,
# and EditValor writes into the same: ctypes lets other threads run during a call, so one shared
# buffer could change under a caller, and a new one for each call costs more than the call. It
# holds a layout (22 characters and the NUL) and EditValor's longest result (17 bytes).
_Scratch = ctypes.c_char * 32
_buffers = threading.local()


# The functions the retail wrappers call, as module globals (see bound).
_pdvkit_amount_layout: Callable[[bytes, "ctypes.Array[ctypes.c_char]"], int] = \
    bound(globals(), "pdvkit_amount_layout")
_Extenso: Callable[["ctypes.Array[ctypes.c_char]"], bytes] = bound(globals(), "Extenso")  # never null
_EditValor: Callable[["ctypes.Array[ctypes.c_char]", bytes, int, int], int] = bound(globals(), "EditValor")
_TstValor: Callable[[bytes, int, float, float], int] = bound(globals(), "TstValor")

# Why the library refused an amount, by its code: the names of its PDVKIT_AMOUNT_* constants.
AMOUNT_REASONS = {
    1: "NOT_AN_AMOUNT",
    2: "TWO_COMMAS",
    3: "DOT_AFTER_COMMA",
    4: "MISPLACED_DOT",
    5: "TWO_DOTS",
    6: "NO_DECIMALS",
    7: "TOO_MANY_DECIMALS",
    8: "TOO_LARGE",
}
_REFUSALS = {
    "NOT_AN_AMOUNT": "is not an amount",
    "TWO_COMMAS": "has more than one decimal comma",
    "DOT_AFTER_COMMA": "has a '.' after its decimal comma",
    "MISPLACED_DOT": "has '.' where no thousands group ends",
    "TWO_DOTS": "has more than one '.' and no decimal comma",
    "NO_DECIMALS": "has no digits after its decimal separator",
    "TOO_MANY_DECIMALS": "has more than two decimals",
    "TOO_LARGE": "has more than 15 integer digits",
}


def _new_scratch() -> "ctypes.Array[ctypes.c_char]":
    scratch = _Scratch()
    _buffers.scratch = scratch
    return scratch


def _refused(amount: object, refusal: int) -> ValueError:
    reason = _REFUSALS.get(AMOUNT_REASONS.get(refusal, ""), f"is refused ({refusal})")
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
