"""Cancelling a command of pdvkit.PinPad: cancel() and close() from another thread, and Ctrl-C as
a real SIGINT sent to a program of its own."""
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import pdvkit

# What a pad that takes a command and never answers it needs, to hold a command in its wait.
SILENT = ["--reply", "A1", "--reply", "B2=OK"]
LONG_WAIT = 60.0
# Generous bounds for a cancel that lands within 20 ms, on a loaded machine.
CANCELLED_WITHIN = 2.0


def _later(seconds, action):
    timer = threading.Timer(seconds, action)
    timer.start()
    return timer


@pytest.mark.parametrize("on_main_thread", [True, False], ids=["main thread", "other thread"])
def test_cancel_from_another_thread_ends_the_wait(virtual_pad, on_main_thread):
    # The main thread's command runs in reach of signals, another thread's directly: both end.
    port = virtual_pad(62, *SILENT)
    outcome = {}

    def run(pad):
        began = time.monotonic()
        try:
            pad.command("A1", timeout=LONG_WAIT)
        except pdvkit.PinPadError as error:
            outcome["error"] = error
        outcome["seconds"] = time.monotonic() - began

    with pdvkit.PinPad(port) as pad:
        timer = _later(0.5, pad.cancel)
        if on_main_thread:
            run(pad)
        else:
            worker = threading.Thread(target=run, args=(pad,))
            worker.start()
            worker.join(LONG_WAIT)
        timer.join()
        error = outcome["error"]
        assert isinstance(error, pdvkit.PinPadCancelledError)
        assert (error.status, error.status_name) == (pdvkit.PP_CANCELLED, "ppCancelled")
        assert not isinstance(error, TimeoutError)
        assert 0.5 <= outcome["seconds"] < 0.5 + CANCELLED_WITHIN
        assert pad.command("B2") == "OK"  # the same pad exchanges again


def test_a_cancel_with_no_command_running_is_not_kept(virtual_pad):
    port = virtual_pad(63, "--reply", "B2=OK")
    with pdvkit.PinPad(port) as pad:
        pad.cancel()
        assert pad.command("B2") == "OK"


def test_close_during_a_command_cancels_it_then_closes(virtual_pad):
    port = virtual_pad(64, *SILENT)
    pad = pdvkit.PinPad(port)
    timer = _later(0.5, pad.close)
    began = time.monotonic()
    with pytest.raises(pdvkit.PinPadCancelledError):
        pad.command("A1", timeout=LONG_WAIT)
    assert time.monotonic() - began < 0.5 + CANCELLED_WITHIN
    timer.join()
    assert pad.closed
    with pytest.raises(ValueError, match="closed"):
        pad.command("B2")
    with pdvkit.PinPad(port) as again:  # the port was let go
        assert again.command("B2") == "OK"


# The program that Ctrl-C interrupts: it prints when its command is sent, then how long after the
# command began KeyboardInterrupt came, then the answer of a second command on the same pad.
CTRL_C_PROGRAM = """
import sys, time
import pdvkit
pad = pdvkit.PinPad(device=sys.argv[1])
print("sending", flush=True)
try:
    pad.command("A1", timeout=60)
    print("not interrupted", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print(pad.command("B2"), flush=True)
pad.close()
"""


def _wait_for_line(path, words, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                if any(words in line for line in f):
                    return
        time.sleep(0.01)
    pytest.fail(f"no line with {words!r} in {path} after {seconds} s")


def test_ctrl_c_cancels_the_command_and_the_pad_stays_usable(virtual_pad, tmp_path):
    device = os.environ[f"PDVKIT_COM{virtual_pad(65, *SILENT)}"]
    trace = tmp_path / "pad.log"
    env = dict(os.environ, PDVKIT_TRACE=str(trace))
    program = subprocess.Popen([sys.executable, "-c", CTRL_C_PROGRAM, device], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert program.stdout.readline().strip() == "sending"
        # The pad has acknowledged the packet: the command waits for the answer.
        _wait_for_line(trace, "pad > host  06", 10)
        time.sleep(0.2)
        sent = time.monotonic()
        program.send_signal(signal.SIGINT)
        assert program.stdout.readline().strip() == "interrupted"
        seconds = time.monotonic() - sent
        out, err = program.communicate(timeout=30)
    finally:
        program.kill()
        program.wait()
        program.stdout.close()
        program.stderr.close()
    assert program.returncode == 0, err
    assert out.splitlines() == ["OK"]
    assert seconds < 1.0  # 100 ms when the machine is idle
    # The library had returned the cancelled command before KeyboardInterrupt was raised.
    ends = [line.split("  end  ", 1)[1].split()[0] for line in trace.read_text().splitlines()
            if "  end  " in line]
    assert ends == ["ppCancelled", "ppOk"]
