"""pdvkit from Python: money amounts, CPF and CNPJ check digits, and the PIN pad.

Texts cross to the library as Latin-1 bytes: a character outside Latin-1 raises
UnicodeEncodeError (a ValueError), and so does a NUL character, which would cut the text short.
The library is found on first use: PDVKIT_LIBRARY when set, else a copy bundled in the package
(wheels built with one), else the system loader (libpdvkit.so.0, or pdvkit.dll on Windows).
"""
from . import documents
from ._amounts import AMOUNT_REASONS, amount_in_range, amount_layout, edit_amount, extenso, format_amount
from ._checks import is_valid_cnpj, is_valid_cpf, is_valid_document
from ._core import (OPEN_REASONS, PP_ANSWER_MAX, PP_CANCELLED, PP_COMMAND_MAX, PP_NAK_RECEIVED,
                    PP_NO_ANSWER, PP_OK, PP_WRITE_FAILED, library_version)
from ._native import library, library_path
from ._pad import (PinPad, PinPadCancelledError, PinPadError, PinPadOpenError, PinPadTimeoutError,
                   trace_to)
from ._ports import PortInfo, list_ports
from ._version import __version__

__all__ = [
    "__version__",
    "PP_OK",
    "PP_CANCELLED",
    "PP_WRITE_FAILED",
    "PP_NO_ANSWER",
    "PP_NAK_RECEIVED",
    "PP_COMMAND_MAX",
    "PP_ANSWER_MAX",
    "OPEN_REASONS",
    "AMOUNT_REASONS",
    "PinPad",
    "PinPadError",
    "PinPadCancelledError",
    "PinPadOpenError",
    "PinPadTimeoutError",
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
