"""pdvkit.PinPad against virtual PIN pads (pinpad-sim on a pseudo-terminal)."""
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


def test_a_port_that_does_not_open(monkeypatch):
    monkeypatch.setenv("PDVKIT_COM44", "/nonexistent/pdvkit-pad")
    with pytest.raises(OSError, match="COM44"):
        pdvkit.PinPad(44)
    with pytest.raises(ValueError):
        pdvkit.PinPad(256)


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
