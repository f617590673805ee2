#!/usr/bin/env python3
"""The include rules of src/: which folder may include which, so that includes run one way only.

    scripts/check_layers.py [SRC]     checks the tree (default: src/ beside this script's folder)
    scripts/check_layers.py --self-test

At the very bottom, the base's primitives include nothing of src/, and every folder may include
them. Above it, the platform layer and the link's vocabulary include nothing of the others; the
transport and the trace each include only those two; the pad layer includes the transport and the
trace; only the exports include the pad layer. The bottom layers and the trace see no public
header that declares the port or pad classes, the link and the transport no header of the pad's
functions either, and the transport never names the trace: what observes the line wraps the
port's device through the transport's one decorator hook. Prints each breach as FILE:LINE: what,
and exits 1 when there is any.
"""
import os
import re
import sys
import tempfile

# What each folder may include of the other folders of src/; its own headers always. The base is
# at the bottom: it includes nothing, and every other folder may include it.
BASE = "base"
MAY_INCLUDE = {
    BASE: set(),
    "platform": set(),
    "link": set(),
    "transport": {"platform", "link"},
    "trace": {"platform", "link"},
    "pinpad": {"platform", "link", "transport", "trace"},
    "util": {"platform"},
    "money": {"util"},
    "exports": {"platform", "link", "transport", "trace", "pinpad", "money", "util"},
}
for _folder in MAY_INCLUDE:
    if _folder != BASE:
        MAY_INCLUDE[_folder].add(BASE)

# Public headers that declare the port or the pad classes (or all of them).
CLASS_HEADERS = {"pdvkit/transport.hpp", "pdvkit/pinpad_protocol.hpp", "pdvkit/pdvkit.hpp",
                 "pdvkit/pad_handle.h"}
PAD_HEADERS = {"pdvkit/pinpad_protocol.hpp", "pdvkit/pdvkit.hpp", "pdvkit/pad_handle.h",
               "pdvkit/pinpad.h"}
# The bottom folders see neither: the pad's status values and limits they may name come from
# pdvkit/pad_status.h, which declares nothing.
MAY_NOT_INCLUDE = {
    "platform": CLASS_HEADERS,
    "link": CLASS_HEADERS | PAD_HEADERS,
    "base": CLASS_HEADERS | PAD_HEADERS,
    "trace": CLASS_HEADERS,
    "transport": PAD_HEADERS,
}

# Folders whose files may not name these words at all.
MAY_NOT_NAME = {"transport": re.compile(r"trace", re.IGNORECASE)}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def breaches(src):
    """Each breach of the rules in the tree at `src`, as (path, line number, text)."""
    found = []
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for folder in folders:
        if folder not in MAY_INCLUDE:
            found.append((folder, 0, "a folder the include rules do not know"))
            continue
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".hpp", ".cc")):
                    continue
                path = os.path.join(root, name)
                shown = os.path.relpath(path, os.path.dirname(src))
                with open(path, encoding="utf-8") as f:
                    lines = f.read().splitlines()
                for number, line in enumerate(lines, 1):
                    word = MAY_NOT_NAME.get(folder)
                    if word and word.search(line):
                        found.append((shown, number, f"{folder}/ names '{word.pattern}'"))
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    top = header.split("/")[0]
                    if header in MAY_NOT_INCLUDE.get(folder, ()):
                        found.append((shown, number, f"{folder}/ includes {header}"))
                    elif top in MAY_INCLUDE and top != folder and top not in MAY_INCLUDE[folder]:
                        found.append((shown, number, f"{folder}/ includes {header}"))
    return found


def self_test():
    """The rules catch a breach of each kind, and pass a tree that keeps them."""
    tree = {
        "platform/platform.h": '#include "pdvkit/line_settings.h"\n',
        "link/frame.h": '#include "pdvkit/control_chars.hpp"\n#include "pdvkit/pad_status.h"\n',
        "transport/port.cc": '#include "platform/platform.h"\n#include "link/frame.h"\n',
        "trace/device.cc": '#include "platform/platform.h"\n',
        "pinpad/pad.cc": '#include "trace/device.h"\n#include "transport/port.h"\n',
        "exports/entry.cc": '#include "pinpad/pad.h"\n',
        "base/numbers.cc": '#include "base/char_class.h"\n',
        "platform/open.cc": '#include "base/numbers.h"\n',
        "money/edit.cc": '#include "base/char_class.h"\n',
    }
    bad = {
        "trace/up.cc": '#include "pinpad/pad.h"\n',
        "trace/class.cc": '#include "pdvkit/pinpad_protocol.hpp"\n',
        "link/down.h": '#include "platform/platform.h"\n',
        "link/status.h": '#include "pdvkit/pinpad.h"\n',
        "transport/named.cc": "// calls the Trace\n",
        "transport/sideways.cc": '#include "trace/device.h"\n',
        "util/pad.cc": '#include "pinpad/pad.h"\n',
        "base/up.cc": '#include "platform/platform.h"\n',
        "gadgets/x.cc": "\n",
    }
    failures = 0
    for files, expected in ((tree, 0), (dict(tree, **bad), len(bad) + 1)):
        with tempfile.TemporaryDirectory() as top:
            src = os.path.join(top, "src")
            for rel, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(src, rel)), exist_ok=True)
                with open(os.path.join(src, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            got = breaches(src)
            if len(got) != expected:
                failures += 1
                print(f"self-test: {len(got)} breaches where {expected} were due: {got}")
    print("self-test:", "failed" if failures else "passed")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    found = breaches(os.path.normpath(src))
    for path, number, what in found:
        print(f"{path}:{number}: {what}")
    print(f"include rules: {len(found)} breaches")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
