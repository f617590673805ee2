"""The package as a user gets it: built offline by its own backend (no setuptools, no index), as a
wheel carrying a copy of the library or as a pure one, installed with pip into fresh virtual
environments of the Pythons on the machine, and the order in which the library is looked for."""
import base64
import csv
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path
from typing import Dict, List, Tuple

import pytest

SOURCE = Path(__file__).resolve().parent.parent  # bindings/python
TREE = SOURCE.parent.parent
LIBRARY = os.environ.get("PDVKIT_LIBRARY", "")
PORTABLE_LIBRARY = os.environ.get("PDVKIT_PORTABLE_LIBRARY", "")
DEBIAN_PYTHON = "/usr/bin/python3"

PROBE = ("import pdvkit; print(pdvkit.library_path()); print(pdvkit.library_version()); "
         "print(pdvkit.extenso('1,00')); print(pdvkit.is_valid_cpf('123.456.789-09'))")


def pythons() -> List[str]:
    """Debian's Python and pyenv's 3.8 and 3.12 or later, those that are on the machine."""
    found = [DEBIAN_PYTHON] if os.path.exists(DEBIAN_PYTHON) else []
    root = Path(os.environ.get("PYENV_ROOT", Path.home() / ".pyenv")) / "versions"
    for folder in sorted(root.glob("3.*")) if root.is_dir() else []:
        match = re.fullmatch(r"3\.(\d+)\.\d+", folder.name)
        program = folder / "bin" / "python3"
        if match and (int(match.group(1)) == 8 or int(match.group(1)) >= 12) and program.exists():
            found.append(str(program))
    return found


def other_pythons() -> List[str]:
    return [python for python in pythons() if python != DEBIAN_PYTHON]


def clean_env(**extra: str) -> Dict[str, str]:
    env = {k: v for k, v in os.environ.items()
           if k not in ("PDVKIT_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH", "PDVKIT_VERSION",
                        "PDVKIT_WHEEL_LIBRARY", "PDVKIT_WHEEL_PLATFORM", "PYTHONHOME")
           and not k.startswith("PIP_")}
    env.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INDEX="1", **extra)
    return env


def copy_source(tmp_path: Path) -> Path:
    # The package, the top CMakeLists.txt and LICENSE, laid out as in the tree, so that a build
    # writes nothing into the source tree and still reads the version where it lives.
    tree = tmp_path / "tree"
    shutil.copytree(SOURCE, tree / "bindings" / "python",
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    shutil.copy(TREE / "CMakeLists.txt", tree / "CMakeLists.txt")
    shutil.copy(TREE / "LICENSE", tree / "LICENSE")
    (tree / "cmake").mkdir()
    shutil.copy(TREE / "cmake" / "gcc_runtime_license.txt", tree / "cmake")
    shutil.copy(TREE / "cmake" / "mingw_runtime_license.txt", tree / "cmake")
    return tree / "bindings" / "python"


def fresh_venv(python: str, where: Path) -> Path:
    """A virtual environment of `python` with pip and nothing else; its interpreter."""
    subprocess.run([python, "-m", "venv", str(where)], check=True, env=clean_env())
    interpreter = where / "bin" / "python"
    subprocess.run([str(interpreter), "-m", "pip", "uninstall", "-q", "-y", "setuptools",
                    "wheel"], check=True, env=clean_env(), capture_output=True)
    listed = subprocess.run([str(interpreter), "-m", "pip", "list", "--format", "freeze"],
                            check=True, env=clean_env(), capture_output=True, text=True).stdout
    assert [line.split("==")[0] for line in listed.split()] == ["pip"], listed
    return interpreter


def glibc_tag(library: str) -> str:
    return subprocess.run([sys.executable, str(TREE / "scripts" / "glibc-floor"), "--tag",
                           library], check=True, capture_output=True, text=True).stdout.strip()


def build_wheel(tmp_path: Path, **env: str) -> Path:
    source = copy_source(tmp_path)
    out = tmp_path / "wheels"
    # With build isolation, as pip does by default: the backend asks for nothing to install.
    subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-deps", "-q", "-w", str(out),
                    str(source)], check=True, env=clean_env(**env))
    wheels = list(out.glob("pdvkit-*.whl"))
    assert len(wheels) == 1, wheels
    return wheels[0]


def probe(python: str, **env: str) -> Tuple[int, List[str], str]:
    result = subprocess.run([python, "-c", PROBE], capture_output=True, text=True,
                            env=clean_env(**env), cwd="/")
    return result.returncode, result.stdout.splitlines(), result.stderr


@pytest.fixture(scope="module")
def version() -> str:
    return os.environ["PDVKIT_PROJECT_VERSION"]


def check_record(archive: zipfile.ZipFile, info: str) -> None:
    rows = list(csv.reader(io.StringIO(archive.read(f"{info}/RECORD").decode())))
    assert {row[0] for row in rows} == set(archive.namelist())
    for name, digest, size in rows:
        if name == f"{info}/RECORD":
            assert (digest, size) == ("", "")
            continue
        data = archive.read(name)
        expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        assert (digest, int(size)) == (f"sha256={expected}", len(data)), name


def test_the_portable_wheel_in_a_fresh_venv_of_another_python(tmp_path: Path,
                                                              version: str) -> None:
    if not PORTABLE_LIBRARY:
        pytest.fail("PDVKIT_PORTABLE_LIBRARY must name the portable library")
    others = other_pythons()
    if not others:
        pytest.skip("no Python but Debian's on this machine (pyenv's are looked for)")
    tag = glibc_tag(PORTABLE_LIBRARY)
    assert re.fullmatch(r"manylinux_2_\d+_x86_64", tag), tag
    wheel = build_wheel(tmp_path, PDVKIT_WHEEL_LIBRARY=PORTABLE_LIBRARY,
                        PDVKIT_WHEEL_PLATFORM=tag)
    assert wheel.name == f"pdvkit-{version}-py3-none-{tag}.whl"
    info = f"pdvkit-{version}.dist-info"
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        # Every module of the package folder, so that a new one cannot be left out.
        modules = {f"pdvkit/{path.name}" for path in (SOURCE / "pdvkit").glob("*.py")}
        assert names == modules | {
            "pdvkit/py.typed", "pdvkit/libpdvkit.so.0", f"{info}/METADATA", f"{info}/WHEEL",
            f"{info}/LICENSE", f"{info}/RUNTIME-LICENSE", f"{info}/top_level.txt", f"{info}/RECORD"}
        assert archive.read("pdvkit/libpdvkit.so.0") == Path(PORTABLE_LIBRARY).read_bytes()
        # The binding's LICENSE is a link to the tree's; the wheel carries the text itself.
        assert archive.read(f"{info}/LICENSE").decode() == (TREE / "LICENSE").read_text()
        wheel_file = archive.read(f"{info}/WHEEL").decode().splitlines()
        assert f"Tag: py3-none-{tag}" in wheel_file and "Root-Is-Purelib: false" in wheel_file
        header, description = archive.read(f"{info}/METADATA").decode().split("\n\n", 1)
        # The static C++ runtime inside is named with its licence and exception.
        runtime = archive.read(f"{info}/RUNTIME-LICENSE").decode()
        check_record(archive, info)
    for line in ("Metadata-Version: 2.1", "Name: pdvkit", f"Version: {version}",
                 "License: MIT", "Classifier: License :: OSI Approved :: MIT License",
                 "License-File: LICENSE", "License-File: RUNTIME-LICENSE",
                 "Requires-Python: >=3.8"):
        assert line in header.splitlines()
    assert "GPL-3.0-or-later WITH GCC-exception-3.1" in description
    assert "GPL-3.0-or-later WITH GCC-exception-3.1" in runtime
    assert "GCC RUNTIME LIBRARY EXCEPTION" in runtime

    python = fresh_venv(others[-1], tmp_path / "venv")
    subprocess.run([str(python), "-m", "pip", "install", "-q", "--no-deps", str(wheel)],
                   check=True, env=clean_env())
    status, lines, err = probe(str(python))
    assert status == 0, err
    assert lines[1:] == [version, "UM REAL", "True"]
    assert lines[0].startswith(str(tmp_path / "venv" / "lib")), lines[0]

    # PDVKIT_LIBRARY comes first, and a wrong one is an error rather than a quiet fallback.
    status, lines, err = probe(str(python), PDVKIT_LIBRARY=LIBRARY)
    assert status == 0, err
    assert lines[0] == LIBRARY
    status, lines, err = probe(str(python), PDVKIT_LIBRARY=str(tmp_path / "missing.so"))
    assert status != 0
    assert "PDVKIT_LIBRARY" in err and "missing.so" in err


def test_a_pure_wheel_uses_the_system_library(tmp_path: Path, version: str) -> None:
    wheel = build_wheel(tmp_path)
    assert wheel.name == f"pdvkit-{version}-py3-none-any.whl"
    with zipfile.ZipFile(wheel) as archive:
        metadata = archive.read(f"pdvkit-{version}.dist-info/METADATA").decode()
        assert not any(name.endswith("RUNTIME-LICENSE") for name in archive.namelist())
    assert "GCC-exception" not in metadata
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-deps", "-q", "--target",
                    str(target), str(wheel)], check=True, env=clean_env())
    status, lines, err = probe(sys.executable, PYTHONPATH=str(target),
                               LD_LIBRARY_PATH=str(Path(LIBRARY).parent))
    assert status == 0, err
    assert lines == ["libpdvkit.so.0", version, "UM REAL", "True"]


@pytest.mark.parametrize("python", pythons())
def test_pip_installs_the_source_folder_offline_in_a_fresh_venv(tmp_path: Path, version: str,
                                                                python: str) -> None:
    source = copy_source(tmp_path)
    interpreter = fresh_venv(python, tmp_path / "venv")
    subprocess.run([str(interpreter), "-m", "pip", "install", "-q", str(source)], check=True,
                   env=clean_env())
    status, lines, err = probe(str(interpreter), PDVKIT_LIBRARY=LIBRARY)
    assert status == 0, err
    assert lines == [LIBRARY, version, "UM REAL", "True"]
    site = subprocess.run([str(interpreter), "-c", "import pdvkit; print(pdvkit.__file__)"],
                          capture_output=True, text=True, env=clean_env(), cwd="/").stdout
    assert site.startswith(str(tmp_path / "venv" / "lib")), site


def test_the_source_archive_builds_the_same_package(tmp_path: Path, version: str) -> None:
    # A source archive holds no CMakeLists.txt: its PKG-INFO gives the version and the maintainer.
    source = copy_source(tmp_path)
    out = tmp_path / "sdist"
    out.mkdir()
    program = ("import sys; sys.path.insert(0, 'build_backend'); import pdvkit_build; "
               f"print(pdvkit_build.build_sdist({str(out)!r}))")
    name = subprocess.run([sys.executable, "-c", program], cwd=source, check=True,
                          capture_output=True, text=True, env=clean_env()).stdout.strip()
    assert name == f"pdvkit-{version}.tar.gz"
    interpreter = fresh_venv(sys.executable, tmp_path / "venv")
    subprocess.run([str(interpreter), "-m", "pip", "install", "-q", str(out / name)], check=True,
                   env=clean_env())
    status, lines, err = probe(str(interpreter), PDVKIT_LIBRARY=LIBRARY)
    assert status == 0, err
    assert lines[1:] == [version, "UM REAL", "True"]


def test_the_package_states_the_project_version(version: str) -> None:
    # pdvkit/_version.py is written by hand: this fails when the project's version moves on.
    import pdvkit
    assert pdvkit.__version__ == version
