#!/usr/bin/env python3
"""Lays out python3-pdvkit's files: the binding's pure wheel (no library inside, so that the
package loads libpdvkit0's libpdvkit.so.0), unpacked as Debian installs a Python package.

Usage: stage_python_package.py SOURCE_DIR STAGE_DIR VERSION

The wheel is the binding's own backend's, built from the source tree (it writes nothing there).
STAGE_DIR/usr/lib/python3/dist-packages gets pdvkit/ and pdvkit-VERSION.dist-info/ with METADATA
and WHEEL alone: RECORD lists hashes of files that dpkg owns and checks itself (its md5sums), the
licence is the package's copyright file (METADATA no longer names a License-File), and
top_level.txt is an old tool's, which Debian counts as documentation outside /usr/share/doc. No
bytecode: the package's postinst compiles it on the till.
"""
import os
import shutil
import sys
import tempfile
import zipfile


def main():
    source, stage, version = sys.argv[1:]
    backend = os.path.join(source, "bindings", "python", "build_backend")
    os.environ.pop("PDVKIT_WHEEL_LIBRARY", None)
    os.environ.pop("PDVKIT_WHEEL_PLATFORM", None)
    os.environ["PDVKIT_VERSION"] = version
    sys.path.insert(0, backend)
    import pdvkit_build  # pylint: disable=import-outside-toplevel

    target = os.path.join(stage, "usr", "lib", "python3", "dist-packages")
    shutil.rmtree(os.path.join(stage, "usr"), ignore_errors=True)
    os.makedirs(target)
    with tempfile.TemporaryDirectory() as work:
        wheel = pdvkit_build.build_wheel(work)
        if not wheel.endswith("-py3-none-any.whl"):
            raise SystemExit(f"stage_python_package: {wheel} is not a pure wheel")
        with zipfile.ZipFile(os.path.join(work, wheel)) as archive:
            info = f"pdvkit-{version}.dist-info/"
            for name in archive.namelist():
                if name.startswith(info) and name[len(info):] not in ("METADATA", "WHEEL"):
                    continue
                data = archive.read(name)
                if name == info + "METADATA":
                    head, _, body = data.decode("utf-8").partition("\n\n")
                    head = "\n".join(line for line in head.split("\n")
                                     if not line.startswith("License-File:"))
                    data = f"{head}\n\n{body}".encode("utf-8")
                path = os.path.join(target, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
                os.chmod(path, 0o644)
    return 0


if __name__ == "__main__":
    sys.exit(main())
