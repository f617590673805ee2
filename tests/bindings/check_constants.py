#!/usr/bin/env python3
"""The pad's constants as each binding declares them, against the public headers.

    tests/bindings/check_constants.py [ROOT]

Every PDVKIT_PP_* and PDVKIT_OPEN_* value #defined in include/pdvkit/ must be in the table below,
and each binding that carries it must declare the header's value under its own name. A constant
added to a header therefore fails here until every binding has it, or the table says that a
binding leaves it out. Prints each mismatch and exits 1 when there is any.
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
for reason in REASONS:
    camel = "".join(word.capitalize() for word in reason.split("_"))
    CONSTANTS[f"PDVKIT_OPEN_{reason}"] = (f"OPEN_REASONS[{reason}]", f"OpenReason.{camel}",
                                          None if reason == "OK" else f"OpenReason.{reason}",
                                          f"PDVKIT_OPEN_{reason}")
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
    """Each PDVKIT_PP_* and PDVKIT_OPEN_* #define of the public headers, by name."""
    found = {}
    include = os.path.join(root, "include", "pdvkit")
    for name in sorted(os.listdir(include)):
        for m in re.finditer(r"^#define (PDVKIT_(?:PP|OPEN)_\w+) " + NUMBER + r"u?\b",
                             read(os.path.join(include, name)), re.MULTILINE):
            found[m.group(1)] = number(m.group(2))
    return found


def enum_block(text, start):
    """The text of the enum that begins at `start`, up to its closing brace."""
    at = text.find(start)
    return "" if at < 0 else text[at:text.find("}", at)]


def python_values(root):
    found = {}
    text = read(os.path.join(root, "bindings", "python", "pdvkit", "__init__.py"))
    for m in re.finditer(r"^(\w+) = " + NUMBER + r"\b", text, re.MULTILINE):
        found[m.group(1)] = number(m.group(2))
    reasons = re.search(r"^OPEN_REASONS = \{(.*?)^\}", text, re.MULTILINE | re.DOTALL)
    for m in re.finditer(r"(\d+): \"(\w+)\"", reasons.group(1) if reasons else ""):
        found[f"OPEN_REASONS[{m.group(2)}]"] = int(m.group(1))
    return found


def csharp_values(root):
    text = read(os.path.join(root, "bindings", "csharp", "Pdvkit.cs"))
    found = {m.group(1): number(m.group(2))
             for m in re.finditer(r"\bconst (?:ushort|int) (\w+) = " + NUMBER + ";", text)}
    for m in re.finditer(r"^\s+(\w+) = (\d+),", enum_block(text, "public enum OpenReason"),
                         re.MULTILINE):
        found[f"OpenReason.{m.group(1)}"] = int(m.group(2))
    return found


def java_values(root):
    folder = os.path.join(root, "bindings", "java", "src", "main", "java", "pdvkit")
    found = {}
    for name in sorted(os.listdir(folder)):
        text = read(os.path.join(folder, name))
        for m in re.finditer(r"\bstatic final int (\w+) = " + NUMBER + ";", text):
            found[m.group(1)] = number(m.group(2))
        if name == "OpenReason.java":
            for m in re.finditer(r"^\s+([A-Z_]+)\((\d+)\)[,;]", text, re.MULTILINE):
                found[f"OpenReason.{m.group(1)}"] = int(m.group(2))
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
    declared = (python_values(root), csharp_values(root), java_values(root), pascal_values(root))
    for name in sorted(set(CONSTANTS) & set(headers)):
        for binding, own, values in zip(BINDINGS, CONSTANTS[name], declared):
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
