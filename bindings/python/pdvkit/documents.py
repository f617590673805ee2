"""CPF and CNPJ numbers: compact, check digits, formatted, with the reason when one is wrong.

A CPF has 11 digits, the last two its check digits. A CNPJ has 14 characters: 12 digits or
letters A-Z (the alphanumeric CNPJ), then two check digits. Each check digit is the modulus-11
digit of the characters to its left, each character worth its code minus the code of "0" (A is
17), as the library computes it; the library (chk_cpf, chk_cgc) gives the verdict.

>>> from pdvkit import documents
>>> documents.format_cnpj("12abc34501de35")
'12.ABC.345/01DE-35'
>>> documents.check_digits("123456789")
'09'
"""
from operator import mul as _mul
from typing import Tuple as _Tuple

from ._core import _c

__all__ = ["DocumentError", "check_digits", "compact", "format_cnpj", "format_cpf"]

# One pass: the separators out, a-z to upper case (only those: "ß".upper() is two letters).
# One pass: the separators out, a-z to upper case (only those: "ß".upper() is two letters). On
# bytes when the text is Latin-1, where translate is a table look-up per byte.
_LOWER = b"abcdefghijklmnopqrstuvwxyz"
_COMPACT_BYTES = bytes.maketrans(_LOWER, _LOWER.upper())
_SEPARATORS = b" .-/"
_COMPACT = str.maketrans(_LOWER.decode(), _LOWER.upper().decode(), _SEPARATORS.decode())
_DIGITS = frozenset("0123456789")
_BASE_CHARACTERS = frozenset("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")
# The weights of each check digit over the characters before it, and what the codes of "0" add
# to a sum of codes: sum(code * weight) - _ZERO * sum(weights) is the sum of the values.
_ZERO = ord("0")
_Weights = _Tuple[_Tuple[int, ...], _Tuple[int, ...]]
_CPF_WEIGHTS: _Weights = ((10, 9, 8, 7, 6, 5, 4, 3, 2), (11, 10, 9, 8, 7, 6, 5, 4, 3, 2))
_CNPJ_WEIGHTS: _Weights = ((5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2),
                           (6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2))


class DocumentError(ValueError):
    """A CPF or CNPJ that is wrong: `reason` says how (LENGTH, CHARACTERS or CHECK_DIGITS), `kind`
    is "CPF" or "CNPJ" and `number` the text given.

    >>> try:
    ...     format_cpf("123.456.789-10")
    ... except DocumentError as error:
    ...     print(error.reason, "|", error)
    CHECK_DIGITS | CPF '123.456.789-10': wrong check digits (09 expected)
    """

    LENGTH = "LENGTH"
    CHARACTERS = "CHARACTERS"
    CHECK_DIGITS = "CHECK_DIGITS"

    def __init__(self, kind: str, number: str, reason: str, detail: str) -> None:
        self.kind = kind
        self.number = number
        self.reason = reason
        super().__init__(f"{kind} {number!r}: {detail}")


def compact(number: str) -> str:
    """The number without the blanks, dots, dashes and slashes it is typed with, letters a-z in
    upper case. Any other character stays, for format_cpf() or format_cnpj() to report.

    >>> compact("123.456.789-09"), compact(" 12.abc.345/01de-35 ")
    ('12345678909', '12ABC34501DE35')
    """
    if not isinstance(number, str):
        raise TypeError(f"number must be str, not {type(number).__name__}")
    try:
        data = number.encode("latin-1")
    except UnicodeEncodeError:
        return number.translate(_COMPACT)
    return data.translate(_COMPACT_BYTES, _SEPARATORS).decode("latin-1")


def _digit(data: bytes, weights: _Tuple[int, ...]) -> int:
    total: int = sum(map(_mul, data, weights))
    remainder = (total - _ZERO * sum(weights)) % 11
    return 0 if remainder < 2 else 11 - remainder


def _wrong(text: str, allowed: "frozenset[str]") -> str:
    return "".join(sorted(set(text) - allowed))


def check_digits(base: str) -> str:
    """The two check digits of a CPF's 9 base digits or of a CNPJ's 12 base characters (digits
    and letters A-Z), given as typed (compact() is applied). DocumentError when the base has
    another length or other characters.

    >>> check_digits("123.456.789"), check_digits("11.222.333/0001"), check_digits("12ABC34501DE")
    ('09', '81', '35')
    """
    text = compact(base)
    if len(text) == 9:
        kind, weights, allowed = "CPF", _CPF_WEIGHTS, _DIGITS
    elif len(text) == 12:
        kind, weights, allowed = "CNPJ", _CNPJ_WEIGHTS, _BASE_CHARACTERS
    else:
        raise DocumentError("CPF or CNPJ", base, DocumentError.LENGTH,
                            f"a base has 9 digits (CPF) or 12 characters (CNPJ), not {len(text)}")
    wrong = _wrong(text, allowed)
    if wrong:
        raise DocumentError(kind, base, DocumentError.CHARACTERS, f"{wrong!r} may not stand in its"
                            " base")
    data = text.encode("ascii")
    first = _digit(data, weights[0])
    return f"{first}{_digit(data + bytes((_ZERO + first,)), weights[1])}"


def _checked(number: str, kind: str, length: int, allowed: "frozenset[str]", form: str) -> str:
    text = compact(number)
    if len(text) != length:
        raise DocumentError(kind, number, DocumentError.LENGTH,
                            f"{len(text)} characters, not {length}")
    # Letters a-z are upper case by now, so an ASCII base of letters and digits is [0-9A-Z].
    base, check_places = text[:-2], text[-2:]
    if not (text.isascii() and check_places.isdigit() and
            (base.isdigit() if allowed is _DIGITS else base.isalnum())):
        wrong = _wrong(base, allowed) + _wrong(check_places, _DIGITS)
        raise DocumentError(kind, number, DocumentError.CHARACTERS,
                            f"{wrong!r} where a {kind} has {form}")
    check = _c.chk_cpf if kind == "CPF" else _c.chk_cgc
    if check(text.encode("ascii")) != 0:
        raise DocumentError(kind, number, DocumentError.CHECK_DIGITS,
                            f"wrong check digits ({check_digits(text[:-2])} expected)")
    return text


def format_cpf(number: str) -> str:
    """A valid CPF as it is written, "123.456.789-09", from any typed form. DocumentError when its
    length, its characters (digits only) or its check digits are wrong.

    >>> format_cpf("12345678909")
    '123.456.789-09'
    """
    text = _checked(number, "CPF", 11, _DIGITS, "digits")
    return f"{text[:3]}.{text[3:6]}.{text[6:9]}-{text[9:]}"


def format_cnpj(number: str) -> str:
    """A valid CNPJ as it is written, "11.222.333/0001-81", from any typed form, the alphanumeric
    one included (letters in upper case). DocumentError when its length, its characters (digits
    or letters A-Z in the first 12 places, digits in the last two) or its check digits are wrong.

    >>> format_cnpj("11222333000181"), format_cnpj("12.abc.345/01de-35")
    ('11.222.333/0001-81', '12.ABC.345/01DE-35')
    """
    text = _checked(number, "CNPJ", 14, _BASE_CHARACTERS,
                    "digits or letters A-Z, then two check digits")
    return f"{text[:2]}.{text[2:5]}.{text[5:8]}/{text[8:12]}-{text[12:]}"
