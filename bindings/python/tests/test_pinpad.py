"""pdvkit.PinPad against virtual PIN pads (pinpad-sim on a pseudo-terminal)."""
import errno
import os
import shutil
import subprocess
import sys
import threading

import pytest

import pdvkit


def test_exchange(virtual_pad):
    port = virtual_pad(41, "--reply", "A1=OK", "--reply", "B2")
    with pdvkit.PinPad(port) as pad:
        assert pad.command("A1") == "OK"
        assert pad.command("B2", timeout_ms=0) == ""  # sent and acknowledged; no answer read
        assert not pad.closed
    assert pad.closed


def test_texts_are_latin1_both_ways(virtual_pad):
    port = virtual_pad(42, b"--reply=\xc71=\xc7\xc3O \xe9")
    with pdvkit.PinPad(port) as pad:
        assert pad.command("\xc71") == "ÇÃO é"


@pytest.mark.parametrize("options, command, timeout_ms, status, name", [
    (["--nak", "5"], "A1", 2000, pdvkit.PP_NAK_RECEIVED, "ppNakReceived"),
    (["--reply", "A1"], "A1", 300, pdvkit.PP_NO_ANSWER, "ppNoAnswer"),      # no answer comes
    (["--bad-check", "5"], "A1", 2000, pdvkit.PP_NO_ANSWER, "ppNoAnswer"),
    ([], "A" * 510, 2000, pdvkit.PP_WRITE_FAILED, "ppWriteFailed"),       # longer than a packet
])
def test_statuses_raise(virtual_pad, options, command, timeout_ms, status, name):
    port = virtual_pad(43, *options)
    with pdvkit.PinPad(port) as pad:
        with pytest.raises(pdvkit.PinPadError) as raised:
            pad.command(command, timeout_ms=timeout_ms)
    assert raised.value.status == status
    assert raised.value.status_name == name
    assert name in str(raised.value)
    assert isinstance(raised.value, OSError)
    # Only a command that got no answer is a time-out.
    assert isinstance(raised.value, TimeoutError) == (status == pdvkit.PP_NO_ANSWER)


def test_the_errors_are_oserrors():
    assert issubclass(pdvkit.PinPadError, OSError)
    assert issubclass(pdvkit.PinPadOpenError, pdvkit.PinPadError)
    assert issubclass(pdvkit.PinPadTimeoutError, pdvkit.PinPadError)
    assert issubclass(pdvkit.PinPadTimeoutError, TimeoutError)
    assert not issubclass(pdvkit.PinPadOpenError, TimeoutError)


@pytest.mark.parametrize("arguments, timeout_ms", [
    ({"timeout": 0.3}, 300),
    ({"timeout": 0.0001}, 1),      # a part of a millisecond waits the whole one
    ({"timeout": 1}, 1000),
    ({"timeout": None}, 0xFFFFFFFF),
    ({"timeout_ms": 300}, 300),
    ({}, 2000),
])
def test_time_outs_in_seconds_or_milliseconds(virtual_pad, monkeypatch, arguments, timeout_ms):
    # What reaches the library, through a wrapper of its command function.
    port = virtual_pad(60, "--reply", "A1=OK")
    sent = []
    routines = pdvkit._core._c
    library_command = routines.pdvkit_pad_command

    def command(handle, data, answer, limit, length):
        sent.append(limit)
        return library_command(handle, data, answer, limit, length)

    with pdvkit.PinPad(port) as pad:
        pad.command("A1")  # the library is loaded and its functions bound
        monkeypatch.setattr(routines, "pdvkit_pad_command", command)
        assert pad.command("A1", **arguments) == "OK"
    assert sent == [timeout_ms]


def test_a_time_out_in_seconds_against_a_pad(virtual_pad):
    port = virtual_pad(61, "--reply", "A1=OK", "--reply", "B2")
    with pdvkit.PinPad(port) as pad:
        assert pad.command("A1", timeout=2.0) == "OK"
        assert pad.command("A1", 2000) == "OK"  # a positional second argument is milliseconds
        with pytest.raises(TimeoutError):
            pad.command("B2", timeout=0.3)
        with pytest.raises(TypeError, match="not both"):
            pad.command("A1", 2000, timeout=2.0)
        with pytest.raises(TypeError, match="not both"):
            pad.command("A1", timeout_ms=None, timeout=2.0)
        with pytest.raises(TypeError):
            pad.command("A1", timeout="2")  # type: ignore[arg-type]
        with pytest.raises(TypeError):
            pad.command("A1", timeout=True)  # type: ignore[arg-type]
        for wrong in (-0.5, float("nan"), float("inf"), 4294967.295):
            with pytest.raises(ValueError):
                pad.command("A1", timeout=wrong)


def test_a_port_that_does_not_open(monkeypatch):
    monkeypatch.setenv("PDVKIT_COM44", "/nonexistent/pdvkit-pad")
    with pytest.raises(pdvkit.PinPadOpenError, match="COM44") as raised:
        pdvkit.PinPad(44)
    assert raised.value.reason == "NOT_FOUND"
    assert raised.value.errno == errno.ENOENT
    with pytest.raises(ValueError):
        pdvkit.PinPad(256)


def _device(port):
    return os.environ[f"PDVKIT_COM{port}"]


@pytest.mark.parametrize("device, reason, code, words", [
    ("/dev/pdvkit-missing", "NOT_FOUND", errno.ENOENT, "no such device (ENOENT)"),
    ("/dev/null", "NOT_SERIAL", errno.ENOTTY, "not a serial device (ENOTTY)"),
    ("", "BAD_ARGUMENT", None, "an empty device name"),
    ("d" * 4096, "BAD_ARGUMENT", None, "the name has 4096 bytes or more"),
    ("COM300", "BAD_ARGUMENT", None, "COM ports are numbered 0 to 255"),
], ids=["missing", "/dev/null", "empty", "4096 characters", "COM300"])
def test_why_a_device_does_not_open(device, reason, code, words):
    with pytest.raises(OSError) as raised:
        pdvkit.PinPad(device=device)
    error = raised.value
    assert isinstance(error, pdvkit.PinPadOpenError)
    assert (error.reason, error.errno) == (reason, code)
    assert pdvkit.OPEN_REASONS[error.reason_code] == reason
    assert words in str(error) and str(error) == error.message


def test_a_fifo_is_not_serial(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(pdvkit.PinPadOpenError) as raised:
        pdvkit.PinPad(device=fifo)
    assert raised.value.reason == "NOT_SERIAL"
    assert "it is a FIFO" in raised.value.message


def test_a_device_held_here_or_elsewhere_is_busy(virtual_pad):
    device = _device(virtual_pad(49))
    with pdvkit.PinPad(device=device):
        with pytest.raises(pdvkit.PinPadOpenError) as raised:
            pdvkit.PinPad(device=device)
        assert (raised.value.reason, raised.value.errno) == ("BUSY", errno.EBUSY)
    if shutil.which("flock"):
        holder = subprocess.Popen(["flock", "--nonblock", device, "sh", "-c",
                                   "echo held; exec sleep 30"], stdout=subprocess.PIPE, text=True,
                                  start_new_session=True)
        try:
            assert holder.stdout.readline().strip() == "held"
            with pytest.raises(pdvkit.PinPadOpenError) as raised:
                pdvkit.PinPad(device=device)
            assert raised.value.reason == "BUSY"
        finally:
            os.killpg(holder.pid, 15)
            holder.wait()
            holder.stdout.close()


def test_a_by_id_link_opens_and_exchanges(virtual_pad, tmp_path):
    link = tmp_path / "usb-Example_PIN_Pad-if00-port0"
    link.symlink_to(_device(virtual_pad(50, "--reply", "A1=OK")))
    with pdvkit.PinPad(device=str(link)) as pad:
        assert pad.command("A1") == "OK"
        assert repr(pad) == f"<pdvkit.PinPad {link}>"


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("setpriv"),
                    reason="needs root and setpriv to run Python as nobody")
def test_a_device_the_user_may_not_open(virtual_pad):
    device = _device(virtual_pad(51))
    os.chown(device, 0, 20)  # group dialout on Debian
    os.chmod(device, 0o660)
    program = ("import pdvkit, sys\n"
               "try:\n"
               "    pdvkit.PinPad(device=sys.argv[1])\n"
               "except pdvkit.PinPadOpenError as error:\n"
               "    print(error.reason, error.errno, error.message)\n")
    run = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          sys.executable, "-c", program, device],
                         capture_output=True, text=True, timeout=60)
    if run.returncode != 0 and "Permission denied" in run.stderr:
        pytest.skip("the package or the library is not readable by nobody: " + run.stderr)
    assert run.stdout.strip() == (
        f"ACCESS_DENIED {errno.EACCES} cannot open {device}: permission denied (EACCES): it "
        "belongs to group dialout (mode 0660) and user nobody is not in it: add the user to "
        "dialout, then log out and in again"), run.stderr


def test_trace_to_without_the_environment(virtual_pad, tmp_path):
    # A host of its own, whose environment has no PDVKIT_TRACE: the trace is turned on inside it.
    device = _device(virtual_pad(52, "--reply", "A1=OK"))
    trace = tmp_path / "pad.log"
    program = ("import pdvkit, sys\n"
               "pdvkit.trace_to(sys.argv[2])\n"
               "with pdvkit.PinPad(device=sys.argv[1]) as pad:\n"
               "    pad.command('A1')\n"
               "try:\n"
               "    pdvkit.PinPad(device='/dev/pdvkit-missing')\n"
               "except OSError:\n"
               "    pass\n")
    env = {k: v for k, v in os.environ.items() if not k.startswith("PDVKIT_TRACE")}
    run = subprocess.run([sys.executable, "-c", program, device, str(trace)], env=env,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    events = [line.split("  ", 3)[3] for line in trace.read_text().splitlines()]
    assert events[1].startswith("open  ok  pdvkit " + pdvkit.library_version() + "  program ")
    assert "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73" in events
    assert events.index("close") > events.index("host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73")
    assert events[-1].startswith("open  NOT_FOUND  cannot open /dev/pdvkit-missing: ")


def test_trace_to_refuses_what_the_trace_refuses(tmp_path):
    with pytest.raises(OSError) as raised:
        pdvkit.trace_to(tmp_path)  # a folder
    assert raised.value.errno == errno.EINVAL
    with pytest.raises(ValueError):
        pdvkit.trace_to("pad\0.log")
    pdvkit.trace_to(None)


def test_port_or_device_not_both():
    with pytest.raises(TypeError, match="give a port or a device"):
        pdvkit.PinPad()
    with pytest.raises(TypeError, match="not both"):
        pdvkit.PinPad(1, device="/dev/ttyUSB0")


def test_close_frees_the_port_and_ends_the_pad(virtual_pad):
    port = virtual_pad(45, "--reply", "A1=OK")
    pad = pdvkit.PinPad(port)
    with pytest.raises(OSError):
        pdvkit.PinPad(port)  # held by the first
    pad.close()
    pad.close()
    with pytest.raises(ValueError, match="closed"):
        pad.command("A1")
    with pdvkit.PinPad(port) as again:
        assert again.command("A1") == "OK"


def test_bad_arguments(virtual_pad):
    port = virtual_pad(46)
    with pdvkit.PinPad(port) as pad:
        with pytest.raises(ValueError):
            pad.command("A1", timeout_ms=-1)
        with pytest.raises(ValueError):
            pad.command("A\x001")
        with pytest.raises(TypeError):
            pad.command("A1", timeout_ms=1.5)  # type: ignore[arg-type]


def test_two_pads_on_two_threads(virtual_pad):
    ports = [virtual_pad(47, "--reply", "A1=FIRST"), virtual_pad(48, "--reply", "A1=SECOND")]
    answers = {}
    errors = []

    def run(port):
        try:
            with pdvkit.PinPad(port) as pad:
                answers[port] = [pad.command("A1") for _ in range(3)]
        except Exception as error:  # reported below, with the port
            errors.append((port, error))

    threads = [threading.Thread(target=run, args=(port,)) for port in ports]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert answers == {47: ["FIRST"] * 3, 48: ["SECOND"] * 3}
