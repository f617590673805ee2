"""The package as a user gets it: a wheel built offline with Debian's setuptools, carrying a copy of
the library or not, installed with pip, and the order in which the library is looked for."""
import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parent.parent  # bindings/python
TREE = SOURCE.parent.parent
LIBRARY = os.environ.get("PDVKIT_LIBRARY", "")

PROBE = ("import pdvkit; print(pdvkit.library_path()); print(pdvkit.library_version()); "
         "print(pdvkit.extenso('1,00'))")


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("PDVKIT_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(extra)
    return env


def copy_source(tmp_path):
    # The package and the top CMakeLists.txt, so that a build writes nothing into the source tree
    # and still reads the version where it lives.
    tree = tmp_path / "tree"
    shutil.copytree(SOURCE, tree / "bindings" / "python",
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    shutil.copy(TREE / "CMakeLists.txt", tree / "CMakeLists.txt")
    return tree / "bindings" / "python"


def build_wheel(tmp_path, bundle):
    source = copy_source(tmp_path)
    env = clean_env()
    env.pop("PDVKIT_VERSION", None)
    if bundle:
        env["PDVKIT_WHEEL_LIBRARY"] = LIBRARY
    else:
        env.pop("PDVKIT_WHEEL_LIBRARY", None)
    out = tmp_path / "wheels"
    subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
                    "--no-index", "-q", "-w", str(out), str(source)],
                   check=True, env=env)
    wheels = list(out.glob("pdvkit-*.whl"))
    assert len(wheels) == 1, wheels
    return wheels[0]


def install(tmp_path, wheel):
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-deps", "--no-index", "-q",
                    "--target", str(target), str(wheel)], check=True, env=clean_env())
    return target


def probe(target, **env):
    result = subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True,
                            env=clean_env(PYTHONPATH=str(target), **env))
    return result.returncode, result.stdout.splitlines(), result.stderr


@pytest.fixture(scope="module")
def version():
    return os.environ["PDVKIT_PROJECT_VERSION"]


def test_a_wheel_with_the_library_inside(tmp_path, version):
    wheel = build_wheel(tmp_path, bundle=True)
    assert wheel.name == f"pdvkit-{version}-py3-none-linux_x86_64.whl"
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
    assert {"pdvkit/__init__.py", "pdvkit/_native.py", "pdvkit/py.typed",
            "pdvkit/libpdvkit.so.0"} <= names
    assert not any(name.startswith("tests/") for name in names)
    # The binding's LICENSE is a link to the tree's; the wheel carries the text itself.
    with zipfile.ZipFile(wheel) as archive:
        carried = archive.read(f"pdvkit-{version}.dist-info/LICENSE").decode()
    assert carried == (TREE / "LICENSE").read_text(encoding="utf-8")

    target = install(tmp_path, wheel)
    status, lines, err = probe(target)
    assert status == 0, err
    assert lines == [str(target / "pdvkit" / "libpdvkit.so.0"), version, "UM REAL"]

    # PDVKIT_LIBRARY comes first, and a wrong one is an error rather than a quiet fallback.
    status, lines, err = probe(target, PDVKIT_LIBRARY=LIBRARY)
    assert status == 0, err
    assert lines[0] == LIBRARY
    status, lines, err = probe(target, PDVKIT_LIBRARY=str(tmp_path / "missing.so"))
    assert status != 0
    assert "PDVKIT_LIBRARY" in err and "missing.so" in err


def test_a_pure_wheel_uses_the_system_library(tmp_path, version):
    wheel = build_wheel(tmp_path, bundle=False)
    assert wheel.name == f"pdvkit-{version}-py3-none-any.whl"
    target = install(tmp_path, wheel)
    status, lines, err = probe(target, LD_LIBRARY_PATH=str(Path(LIBRARY).parent))
    assert status == 0, err
    assert lines == ["libpdvkit.so.0", version, "UM REAL"]


def test_pip_installs_the_source_folder_offline(tmp_path, version):
    source = copy_source(tmp_path)
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-deps",
                    "--no-index", "-q", "--target", str(target), str(source)],
                   check=True, env=clean_env())
    status, lines, err = probe(target, PDVKIT_LIBRARY=LIBRARY)
    assert status == 0, err
    assert lines[1:] == [version, "UM REAL"]
