"""The virtual PIN pad for the tests: pinpad-sim (PDVKIT_PINPAD_SIM) serving a pseudo-terminal
that a COM port points at through PDVKIT_COM<n>."""
import os
import subprocess
from typing import Callable, Iterator, List, Union

import pytest


def _sim_program() -> str:
    program = os.environ.get("PDVKIT_PINPAD_SIM")
    if not program:
        pytest.fail("PDVKIT_PINPAD_SIM must name the pinpad-sim program")
    return program


@pytest.fixture
def virtual_pad() -> Iterator[Callable[..., int]]:
    """virtual_pad(port, *options) starts a virtual pad with pinpad-sim's options and points COM
    port `port` at it; the pads stop at the end of the test."""
    started: List[subprocess.Popen] = []
    ports: List[str] = []

    def start(port: int, *options: Union[str, bytes]) -> int:
        process = subprocess.Popen([_sim_program(), *options], stdout=subprocess.PIPE)
        started.append(process)
        assert process.stdout is not None
        device = process.stdout.readline().decode().strip()
        assert device.startswith("/dev/"), f"pinpad-sim printed {device!r}"
        variable = f"PDVKIT_COM{port}"
        os.environ[variable] = device
        ports.append(variable)
        return port

    yield start
    for process in started:
        process.terminate()
        process.wait(timeout=10)
        if process.stdout is not None:
            process.stdout.close()
    for variable in ports:
        os.environ.pop(variable, None)
