"""pdvkit.list_ports() against the fake system tree of tests/ports/fake_tree.py."""
import dataclasses
import os
import runpy
import types
from pathlib import Path

import pytest

import pdvkit

FAKE_TREE = Path(__file__).resolve().parents[3] / "tests" / "ports" / "fake_tree.py"


def _fake_tree():
    # The tree's script, run once for its functions and constants, read as attributes.
    return types.SimpleNamespace(**runpy.run_path(str(FAKE_TREE)))


@pytest.fixture
def usual_tree(tmp_path, monkeypatch):
    tree = _fake_tree()
    tree.usual(str(tmp_path))
    monkeypatch.setenv("PDVKIT_PORTS_ROOT", str(tmp_path))
    for name in [name for name in os.environ if name.startswith("PDVKIT_COM")]:
        monkeypatch.delenv(name)
    return tree


def test_the_fake_trees_ports(usual_tree, monkeypatch):
    monkeypatch.setenv("PDVKIT_COM6", usual_tree.BY_ID_B)
    ports = pdvkit.list_ports()
    expected = [pdvkit.PortInfo(**port, accessible=True) for port in usual_tree.USUAL]
    expected[0] = dataclasses.replace(expected[0], com=1)
    expected[2] = dataclasses.replace(expected[2], com=6)
    assert ports == expected
    assert ports[1].usb_interface == "00" and ports[2].serial is None
    with pytest.raises(dataclasses.FrozenInstanceError):
        ports[0].device = "/dev/ttyS9"  # type: ignore[misc]


def test_a_tree_without_ports(tmp_path, monkeypatch):
    monkeypatch.setenv("PDVKIT_PORTS_ROOT", str(tmp_path))
    assert pdvkit.list_ports() == []


def test_hostile_strings_arrive_as_text(tmp_path, monkeypatch):
    tree = _fake_tree()
    tree.hostile(str(tmp_path))
    monkeypatch.setenv("PDVKIT_PORTS_ROOT", str(tmp_path))
    [port] = pdvkit.list_ports()
    assert port.device == "/dev/ttyUSB\ufffd7"
    assert port.product == tree.HOSTILE_PRODUCT.decode("utf-8", errors="replace")
    assert port.manufacturer == "M" * 4096
