"""Whether a CPF or CNPJ as typed is valid, by the library's check."""
from typing import Callable, Optional

from ._core import _typed_bytes, bound

_ErroCNPJCPFAlfa: Callable[[bytes], int] = bound(globals(), "ErroCNPJCPFAlfa")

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
