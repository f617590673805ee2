#!/usr/bin/env python3
"""The library's constants as each binding declares them, against the public headers.

    tests/bindings/check_constants.py [ROOT]

Every PDVKIT_* value #defined in include/pdvkit/ (the statuses, the limits, the open and amount
reasons) must be in the table below, and each binding that carries it must declare the header's
value under its own name. A reason's name is its header name without the prefix (BUSY), and each
binding must spell it so where it gives reasons by name (Python's OPEN_REASONS and
AMOUNT_REASONS, C#'s ReasonName, Java's enums). A constant added to a header therefore fails here
until every binding has it, or the table says that a binding leaves it out. Prints each mismatch
and exits 1 when there is any.
"""
import os
import re
import sys

# Header name: its name in Python, C#, Java and Pascal; None where the binding does not carry it
# (Java raises only for failures, so it has no ppOk, and an open that succeeded is no reason).
CONSTANTS = {
    "PDVKIT_PP_OK": ("PP_OK", "PpOk", None, "ppOk"),
    "PDVKIT_PP_CANCELLED": ("PP_CANCELLED", "PpCancelled", "PP_CANCELLED", "ppCancelled"),
    "PDVKIT_PP_WRITE_FAILED": ("PP_WRITE_FAILED", "PpWriteFailed", "PP_WRITE_FAILED",
                               "ppWriteFailed"),
    "PDVKIT_PP_NO_ANSWER": ("PP_NO_ANSWER", "PpNoAnswer", "PP_NO_ANSWER", "ppNoAnswer"),
    "PDVKIT_PP_NAK_RECEIVED": ("PP_NAK_RECEIVED", "PpNakReceived", "PP_NAK_RECEIVED",
                               "ppNakReceived"),
    "PDVKIT_PP_COMMAND_MAX": ("PP_COMMAND_MAX", "PpCommandMax", "COMMAND_MAX",
                              "PDVKIT_PP_COMMAND_MAX"),
    "PDVKIT_PP_ANSWER_MAX": ("PP_ANSWER_MAX", "PpAnswerMax", "ANSWER_MAX", "PDVKIT_PP_ANSWER_MAX"),
    "PDVKIT_OPEN_MESSAGE_MAX": ("_OPEN_MESSAGE_MAX", "OpenMessageMax", "MESSAGE_SIZE",
                                "PDVKIT_OPEN_MESSAGE_MAX"),
}
REASONS = ["OK", "NOT_FOUND", "ACCESS_DENIED", "BUSY", "NOT_SERIAL", "SETTINGS_REFUSED",
           "BAD_ARGUMENT", "NO_RESOURCES", "OTHER"]
AMOUNT_REASONS = ["NOT_AN_AMOUNT", "TWO_COMMAS", "DOT_AFTER_COMMA", "MISPLACED_DOT", "TWO_DOTS",
                  "NO_DECIMALS", "TOO_MANY_DECIMALS", "TOO_LARGE"]


def camel(reason):
    return "".join(word.capitalize() for word in reason.split("_"))


for reason in REASONS:
    CONSTANTS[f"PDVKIT_OPEN_{reason}"] = (f"OPEN_REASONS[{reason}]", f"OpenReason.{camel(reason)}",
                                          None if reason == "OK" else f"OpenReason.{reason}",
                                          f"PDVKIT_OPEN_{reason}")
    if reason != "OK":  # an open that succeeded has no name of its own in C#
        CONSTANTS[f"PDVKIT_OPEN_{reason}"] += (f"ReasonName[{reason}]",)
for reason in AMOUNT_REASONS:
    CONSTANTS[f"PDVKIT_AMOUNT_{reason}"] = (f"AMOUNT_REASONS[{reason}]",
                                            f"AmountReason.{camel(reason)}",
                                            f"AmountReason.{reason}", f"PDVKIT_AMOUNT_{reason}")
BINDINGS = ("Python", "C#", "Java", "Pascal")

NUMBER = r"(0x[0-9A-Fa-f]+|\$[0-9A-Fa-f]+|\d+)"


def number(text):
    if text.startswith("$"):
        return int(text[1:], 16)
    return int(text, 0)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def header_values(root):
    """Each PDVKIT_* #define of the public headers whose value is a number, by name (the include
    guards and the export macros have none)."""
    found = {}
    include = os.path.join(root, "include", "pdvkit")
    for name in sorted(os.listdir(include)):
        for m in re.finditer(r"^#\s*define (PDVKIT_\w+)\s+\(?" + NUMBER + r"[uUlL]*\)?(?:\s|$)",
                             read(os.path.join(include, name)), re.MULTILINE):
            found[m.group(1)] = number(m.group(2))
    return found


def enum_block(text, start):
    """The text of the enum that begins at `start`, up to its closing brace."""
    at = text.find(start)
    return "" if at < 0 else text[at:text.find("}", at)]


def python_values(root):
    found = {}
    folder = os.path.join(root, "bindings", "python", "pdvkit")
    text = "".join(read(os.path.join(folder, name)) for name in sorted(os.listdir(folder))
                   if name.endswith(".py"))
    for m in re.finditer(r"^(\w+) = " + NUMBER + r"\b", text, re.MULTILINE):
        found[m.group(1)] = number(m.group(2))
    for table in ("OPEN_REASONS", "AMOUNT_REASONS"):
        reasons = re.search(rf"^{table} = \{{(.*?)^\}}", text, re.MULTILINE | re.DOTALL)
        for m in re.finditer(r"(\d+): \"(\w+)\"", reasons.group(1) if reasons else ""):
            found[f"{table}[{m.group(2)}]"] = int(m.group(1))
    return found


def csharp_values(root):
    text = read(os.path.join(root, "bindings", "csharp", "Pdvkit.cs"))
    found = {m.group(1): number(m.group(2))
             for m in re.finditer(r"\bconst (?:ushort|int) (\w+) = " + NUMBER + ";", text)}
    for enum in ("OpenReason", "AmountReason"):
        for m in re.finditer(r"^\s+(\w+) = (\d+),", enum_block(text, f"public enum {enum}"),
                             re.MULTILINE):
            found[f"{enum}.{m.group(1)}"] = int(m.group(2))
    # The names PinPadOpenException.ReasonName gives, by the enum member they stand for.
    names = text[text.find("public string ReasonName"):]
    for m in re.finditer(r"case OpenReason\.(\w+): return \"(\w+)\";", names[:names.find("default:")]):
        if f"OpenReason.{m.group(1)}" in found:
            found[f"ReasonName[{m.group(2)}]"] = found[f"OpenReason.{m.group(1)}"]
    return found


def java_values(root):
    found = {}
    for folder, _, names in os.walk(os.path.join(root, "bindings", "java", "src", "main")):
        for name in sorted(names):
            text = read(os.path.join(folder, name))
            for m in re.finditer(r"\bstatic final int (\w+) = " + NUMBER + ";", text):
                found[m.group(1)] = number(m.group(2))
            if name in ("OpenReason.java", "AmountReason.java"):
                for m in re.finditer(r"^\s+([A-Z_]+)\((\d+)[,)]", text, re.MULTILINE):
                    found[f"{name[:-len('.java')]}.{m.group(1)}"] = int(m.group(2))
    return found


def pascal_values(root):
    text = read(os.path.join(root, "bindings", "pascal", "pdvkit.pas"))
    return {m.group(1): number(m.group(2))
            for m in re.finditer(r"^\s+(\w+) = " + NUMBER + ";", text, re.MULTILINE)}


def mismatches(root):
    problems = []
    headers = header_values(root)
    for name in sorted(set(headers) - set(CONSTANTS)):
        problems.append(f"{name} is in the headers but not in this check's table")
    for name in sorted(set(CONSTANTS) - set(headers)):
        problems.append(f"{name} is in this check's table but in no header")
    csharp = csharp_values(root)
    declared = (python_values(root), csharp, java_values(root), pascal_values(root), csharp)
    for name in sorted(set(CONSTANTS) & set(headers)):
        for binding, own, values in zip(BINDINGS + ("C#",), CONSTANTS[name], declared):
            if own is None:
                continue
            if own not in values:
                problems.append(f"{binding}: {own} ({name}) is not declared")
            elif values[own] != headers[name]:
                problems.append(f"{binding}: {own} is {values[own]}, {name} is {headers[name]}")
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    problems = mismatches(os.path.normpath(root))
    for problem in problems:
        print(problem)
    print(f"binding constants: {len(CONSTANTS)} checked, {len(problems)} mismatches")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
