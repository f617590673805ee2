#!/usr/bin/env python3
"""What the Python wrapper adds to each retail function: the wrapper's call against the same work
done with raw ctypes (the library's C functions, their prototypes set, bytes in and out, a buffer
kept from call to call), timed in the same run, interleaved, the best of many short rounds each
(short, so that some fall between the bursts of other work on a shared machine).

Usage: wrapper_cost.py [--brief] [--enforce] [--budget-us 0.5]
  --brief    fewer and shorter rounds (the test suite's run)
  --enforce  exit 1 when a wrapper costs more than the budget as well

Every public function of the package's top level that calls the library must have a case here:
one without, one whose wrapper and raw call disagree, or one whose time cannot be measured ends
the run with status 1 and says which. pdvkit.documents is not timed: its functions do work of
their own around the library's check (compacting, formatting, the reason of an error).
"""
import argparse
import ctypes
import inspect
import math
import sys
import timeit
from typing import Callable, Dict, List, NamedTuple, Tuple

import pdvkit
from pdvkit import _native

# Public names that are not routines of the library: trace_to sets where the trace goes, once (it
# opens a file at each call, which is no wrapper's cost), and list_ports's time is the system's
# walk of its devices (milliseconds), not the wrapper's.
NOT_ROUTINES = {"PinPad", "PinPadError", "PortInfo", "library", "library_path", "trace_to",
                "list_ports"}


class Case(NamedTuple):
    wrapped: Callable[[], object]
    raw: Callable[[], object]
    # The raw call's result as the wrapper gives it, to show they did the same work.
    as_wrapped: Callable[[object], object]


def raw_library() -> ctypes.CDLL:
    """The library loaded again on its own, with the prototypes of the package."""
    lib = ctypes.CDLL(pdvkit.library_path())
    for name, (restype, argtypes) in _native.PROTOTYPES.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


def text(value: object) -> object:
    return value.decode("latin-1") if isinstance(value, bytes) else value


def shown(layout: object) -> str:
    """The display form of a layout, as format_amount gives it."""
    digits = str(text(layout)).lstrip("0.")
    return "0" + digits if digits.startswith(",") else digits


def cases(raw: ctypes.CDLL) -> Dict[str, Case]:
    # What a raw ctypes caller would keep: one buffer for the layout, one for EditValor.
    layout = (ctypes.c_char * 23)()
    edited = ctypes.create_string_buffer(32)

    def edit() -> bytes:
        raw.EditValor(edited, b"12,3", 13, 2)
        return edited.value

    def words() -> bytes:
        raw.pdvkit_amount_layout(b"1234,56", layout)
        result: bytes = raw.Extenso(layout)
        return result

    def laid_out(amount: bytes) -> Callable[[], bytes]:
        def call() -> bytes:
            raw.pdvkit_amount_layout(amount, layout)
            return layout.value
        return call

    return {
        "amount_layout": Case(lambda: pdvkit.amount_layout("1234,56"), laid_out(b"1234,56"),
                              text),
        "extenso": Case(lambda: pdvkit.extenso("1234,56"), words,
                        lambda value: str(text(value)).rstrip(" ")),
        "format_amount": Case(lambda: pdvkit.format_amount("0012345,67"),
                              laid_out(b"0012345,67"), shown),
        "edit_amount": Case(lambda: pdvkit.edit_amount("12,3"), edit, text),
        "amount_in_range": Case(lambda: pdvkit.amount_in_range("12,50", 2, 100, 5000),
                                lambda: raw.TstValor(b"12,50", 2, 100, 5000), bool),
        "is_valid_cpf": Case(lambda: pdvkit.is_valid_cpf("123.456.789-09"),
                             lambda: raw.ErroCNPJCPFAlfa(b"123.456.789-09"),
                             lambda status: status == 0),
        "is_valid_cnpj": Case(lambda: pdvkit.is_valid_cnpj("12.ABC.345/01DE-35"),
                              lambda: raw.ErroCNPJCPFAlfa(b"12.ABC.345/01DE-35"),
                              lambda status: status == 0),
        "is_valid_document": Case(lambda: pdvkit.is_valid_document("11.222.333/0001-81"),
                                  lambda: raw.ErroCNPJCPFAlfa(b"11.222.333/0001-81"),
                                  lambda status: status == 0),
        "library_version": Case(pdvkit.library_version, raw.pdvkit_version, text),
    }


def routines() -> List[str]:
    return sorted(name for name in pdvkit.__all__
                  if name not in NOT_ROUTINES and inspect.isfunction(getattr(pdvkit, name)))


def best_per_call(function: Callable[[], object], number: int) -> float:
    return timeit.timeit(function, number=number) / number


def measure(case: Case, rounds: int, number: int) -> Tuple[float, float]:
    """The best time of a call (seconds) of the wrapper and of the raw call, rounds interleaved."""
    wrapped, raw = math.inf, math.inf
    for _ in range(rounds):
        wrapped = min(wrapped, best_per_call(case.wrapped, number))
        raw = min(raw, best_per_call(case.raw, number))
    return wrapped, raw


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--brief", action="store_true")
    parser.add_argument("--enforce", action="store_true")
    parser.add_argument("--budget-us", type=float, default=0.5)
    args = parser.parse_args()
    rounds, number = (5, 2000) if args.brief else (400, 1000)

    table = cases(raw_library())
    unmeasured = []
    over = []
    print(f"pdvkit {pdvkit.library_version()} from {pdvkit.library_path()}, Python "
          f"{sys.version.split()[0]}; best of {rounds} rounds of {number} calls")
    print(f"{'function':<20}{'wrapper µs':>12}{'raw µs':>10}{'cost µs':>10}")
    for name in routines():
        case = table.get(name)
        if case is None:
            unmeasured.append(f"{name}: no raw ctypes case in this benchmark")
            continue
        try:
            wrapped_result, raw_result = case.wrapped(), case.as_wrapped(case.raw())
            if wrapped_result != raw_result:
                unmeasured.append(f"{name}: the wrapper gives {wrapped_result!r}, the raw call "
                                  f"{raw_result!r}")
                continue
            wrapped, raw = measure(case, rounds, number)
        except Exception as error:  # any failure means the cost is not known
            unmeasured.append(f"{name}: {type(error).__name__}: {error}")
            continue
        if not (0 < raw < math.inf and 0 < wrapped < math.inf):
            unmeasured.append(f"{name}: the timer gave {wrapped!r} and {raw!r} seconds")
            continue
        cost = (wrapped - raw) * 1e6
        verdict = "" if cost <= args.budget_us else f"  over {args.budget_us} µs"
        if verdict:
            over.append(name)
        print(f"{name:<20}{wrapped * 1e6:>12.3f}{raw * 1e6:>10.3f}{cost:>10.3f}{verdict}")
    for line in unmeasured:
        print(f"wrapper_cost: CANNOT MEASURE {line}", file=sys.stderr)
    if unmeasured:
        return 1
    if over:
        print(f"wrapper_cost: over the budget: {', '.join(over)}")
        return 1 if args.enforce else 0
    print(f"wrapper_cost: every wrapper within {args.budget_us} µs of raw ctypes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
