#!/usr/bin/env python3
"""End to end under Wine: a Windows host program loads pdvkit.dll and talks to the Linux virtual
PIN pad through a COM port.

Usage: pad_e2e.py --sim PINPAD_SIM --wine-run WINE_RUN --host PAD_HOST_EXE --dll PDVKIT_DLL
                  --port-host PORT_HOST_EXE --prefix DIR [--wine-arch win32|win64] [--only NAME]
                  [--cli PDVKIT_EXE]

Each scenario runs the virtual pad (pinpad-sim) with its fault options and, under it, the host
program under Wine with a private prefix in which dosdevices/comN points at the pad's
pseudo-terminal. Checked: what the host reports (statuses, lengths, answers, times) and the bytes
on the line as the pad recorded them. With --cli, the kit's pdvkit.exe is one of the hosts: its
exchanges are checked the same way, its own trace among its output.
"""
import argparse
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import termios
import time

STX_A1 = "02 41 31 03 73"  # the command A1 in its packet
ANSWER_OK = "02 4F 4B 03 07"  # the answer OK in its packet
LONG_C = "02" + " 43" * 15  # a long command of Cs, as the trace shows its start
PAN = "4111111111111111"  # a test card number
PAN_HEX = PAN.encode().hex().upper()
# The card number as pinpad-sim's trace shows it, masked as the library's trace masks it, in the
# first 16 bytes of a unit, which is what the checks compare.
PAN_MASKED = PAN[:6] + "*" * 6 + PAN[-4:]
PAN_HEX_SPACED = " ".join(f"{b:02X}" for b in PAN_MASKED.encode()[:15])

# Each scenario: the pad's options, the host's steps, what the host must report (in order, one
# regular expression per reported line) and the line traffic as (direction, bytes) units.
SCENARIOS = [
    {
        "name": "ack_at_once",
        "sim": ["--reply", "A1"],
        "steps": ["open", "cmd:A1:0", "close"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=0 ms=\d+ answer=untouched", r"closed"],
        "line": [("host", STX_A1), ("pad", "06")],
    },
    {
        "name": "nak_then_ack",
        "sim": ["--reply", "A1", "--nak", "1"],
        "steps": ["open", "cmd:A1:0", "close"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=0 ms=\d+ answer=untouched", r"closed"],
        "line": [("host", STX_A1), ("pad", "15"), ("host", STX_A1), ("pad", "06")],
    },
    {
        "name": "full_answer",
        "sim": ["--reply", "A1=OK"],
        "steps": ["open", "cmd:A1:2000", "close"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=2 ms=(?P<ms>\d+) answer=4F4B00",
                   r"closed"],
        "min_ms": 450,  # the pause after the answer's ACK
        "line": [("host", STX_A1), ("pad", "06"), ("pad", ANSWER_OK), ("host", "06")],
    },
    {
        "name": "nak_always",
        "sim": ["--reply", "A1", "--nak", "5"],
        "steps": ["open", "cmd:A1:2000", "close"],
        "report": [r"open pad", r"cmd A1 status=0x3201 length=0 ms=\d+ answer=untouched", r"closed"],
        "line": [("host", STX_A1), ("pad", "15")] * 5,
    },
    {
        "name": "silence",
        "sim": ["--reply", "A1", "--silent", "5"],
        "steps": ["open", "cmd:A1:0", "close"],
        "report": [r"open pad", r"cmd A1 status=0x3009 length=0 ms=(?P<ms>\d+) answer=untouched",
                   r"closed"],
        "min_ms": 4500,  # five waits of a second for the acknowledgement
        "min_gap_ms": 900,
        "line": [("host", STX_A1)] * 5,
    },
    {
        # Close ends the reader and releases the device: the same port opens again at once.
        "name": "open_close_open",
        "sim": ["--reply", "A1=OK"],
        "steps": ["open", "cmd:A1:2000", "close", "pause", "open", "cmd:A1:2000", "close"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=2 ms=\d+ answer=4F4B00", r"closed",
                   r"paused", r"open pad", r"cmd A1 status=0x0000 length=2 ms=\d+ answer=4F4B00",
                   r"closed"],
        "line": [("host", STX_A1), ("pad", "06"), ("pad", ANSWER_OK), ("host", "06")] * 2,
    },
    {
        # The pad is unplugged and a new one appears behind the same COM port (its dosdevices
        # link re-pointed to a new pseudo-terminal) between two commands: the next one finds it.
        "name": "replug_between_commands",
        "replug": True,
        "sim": [],
        "steps": ["open", "cmd:A1:2000", "pause", "cmd:A1:2000", "close"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=2 ms=\d+ answer=4F4B00", r"paused",
                   r"cmd A1 status=0x0000 length=2 ms=\d+ answer=4F4B00", r"closed"],
        "line": [],
    },
    {
        # COM10 and above open only through the device namespace.
        "name": "com12",
        "port": 12,
        "sim": ["--reply", "A1"],
        "steps": ["open", "cmd:A1:0", "close"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=0 ms=\d+ answer=untouched", r"closed"],
        "line": [("host", STX_A1), ("pad", "06")],
    },
    {
        # Repeated open, exchange and close leave no thread or handle behind: each cycle's reader
        # runs (the exchange needs it) and ends.
        "name": "cycles",
        "sim": ["--reply", "A1"],
        "steps": ["open", "cmd:A1:0", "close", "pause", "resources"]
                 + ["open", "cmd:A1:0", "close", "pause"] * 8 + ["resources"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=0 ms=\d+ answer=untouched", r"closed",
                   r"paused", r"threads (?P<threads>\d+) next_handle (?P<handle>\d+)"]
                  + [r"open pad", r"cmd A1 status=0x0000 length=0 ms=\d+ answer=untouched",
                     r"closed", r"paused"] * 8
                  + [r"threads (?P<threads>\d+) next_handle (?P<handle>\d+)"],
        "equal": ["threads", "handle"],
        "line": [("host", STX_A1), ("pad", "06")] * 9,
    },
    {
        # No device behind the port: the pad is built all the same; every write fails.
        "name": "no_device",
        "port": 9,
        "no_link": True,
        "sim": [],
        "steps": ["open", "cmd:A1:1000", "close"],
        "report": [r"open pad", r"cmd A1 status=0x3008 length=0 ms=\d+ answer=untouched", r"closed"],
        "line": [],
    },
    {
        # A port destroyed while still open ends its reader and releases the device and the
        # thread, as Close would: the handle count comes back. (Wine lets a second handle open a
        # COM device that is held, so the release cannot be shown by opening it again.)
        "name": "destructor_closes",
        "program": "port",
        "sim": [],
        "steps": ["destructor", "pause", "resources", "destructor", "pause", "destructor", "pause",
                  "destructor", "resources"],
        "report": [r"open 1", r"paused", r"threads (?P<threads>\d+) next_handle (?P<handle>\d+)",
                   r"open 1", r"paused", r"open 1", r"paused", r"open 1",
                   r"threads (?P<threads>\d+) next_handle (?P<handle>\d+)"],
        "equal": ["threads", "handle"],
        "line": [],
    },
    {
        # The 95/98 reader waits in WaitCommEvent; the destructor wakes it with an empty event
        # mask and waits for it to end.
        "name": "win9x_reader",
        "program": "port",
        "sim": ["--reply", "A1=OK"],
        "steps": ["win9x"],
        "report": [r"IsNT 0", r"reader priority 15", r"exchange status=0x0000 length=2 answer=OK",
                   r"reader ended ms=(?P<close_ms>\d+)"],
        "max_close_ms": 2000,
        "line": [("host", STX_A1), ("pad", "06"), ("pad", ANSWER_OK), ("host", "06")],
    },
    # At the real line speed, 8.33 ms a character both ways (the pad takes the host's bytes one
    # at a time too). A long packet shows in the trace as its first 16 bytes.
    {
        # 512 characters take 4.27 s: the wait for the ACK starts once they have left.
        "name": "paced_longest_command",
        "sim": ["--paced", "--reply", "C"],
        "steps": ["open", "cmd:" + "C" * 509 + ":0", "close"],
        "report": [r"open pad", r"cmd C{509} status=0x0000 length=0 ms=(?P<ms>\d+) answer=untouched",
                   r"closed"],
        "min_ms": 4200,
        "line": [("host", LONG_C), ("pad", "06")],
    },
    {
        "name": "paced_nak_once",
        "sim": ["--paced", "--reply", "C", "--nak", "1"],
        "steps": ["open", "cmd:" + "C" * 120 + ":0", "close"],
        "report": [r"open pad", r"cmd C{120} status=0x0000 length=0 ms=\d+ answer=untouched",
                   r"closed"],
        "line": [("host", LONG_C), ("pad", "15"), ("host", LONG_C), ("pad", "06")],
    },
    {
        # The rest of the wrongly framed answer arrives after its first byte; it costs one NAK.
        "name": "paced_other_framing",
        "sim": ["--paced", "--reply", "A1=OK", "--other-framing"],
        "steps": ["open", "cmd:A1:3000", "close"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=2 ms=\d+ answer=4F4B00", r"closed"],
        "line": [("host", STX_A1), ("pad", "06"), ("pad", "0F 4F 4B 0E 0A"), ("host", "15"),
                 ("pad", ANSWER_OK), ("host", "06")],
    },
    {
        "name": "paced_stray_run",
        "sim": ["--paced", "--reply", "A1", "--stray", "04", "--stray-count", "6"],
        "steps": ["open", "cmd:A1:0", "close"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=0 ms=\d+ answer=untouched", r"closed"],
        "line": [("host", STX_A1), ("pad", "04 04 04 04 04 04"), ("host", STX_A1), ("pad", "06")],
    },
    {
        # Unplugged inside its answer, with no time limit: the call returns all the same.
        "name": "paced_unplug_without_limit",
        "sim": ["--paced", "--reply", "A1=OK", "--unplug"],
        "steps": ["open", "cmd:A1:4294967295", "close"],
        "report": [r"open pad", r"cmd A1 status=0x3009 length=0 ms=(?P<ms>\d+) answer=untouched",
                   r"closed"],
        "max_ms": 5000,
        "line": [("host", STX_A1), ("pad", "06"), ("pad", "02 4F")],
    },
    {
        # A Windows host with PDVKIT_TRACE set leaves the trace of its exchange, the card number
        # in the answer masked in the text and the hex alike.
        "name": "traced_card_answer",
        "sim": ["--reply", "A1=" + PAN],
        "steps": ["open", "cmd:A1:2000", "close"],
        "report": [r"open pad", r"cmd A1 status=0x0000 length=16 ms=\d+ answer=" + PAN_HEX + "00",
                   r"closed"],
        "line": [("host", STX_A1), ("pad", "06"), ("pad", "02 " + PAN_HEX_SPACED), ("host", "06")],
        "trace": [r"COM7 = \\\\\.\\COM7  note  card data masked under rule 3$",
                  r"COM7 = \\\\\.\\COM7  open  ok  pdvkit [0-9.]+  program pad_host\.exe  "
                  r"utc [+-]\d{4}$",
                  r"COM7 = \\\\\.\\COM7  host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73$",
                  r"COM7 = \\\\\.\\COM7  pad > host  06  ACK$",
                  r"COM7 = \\\\\.\\COM7  pad > host  02 34 31 31 31 31 31 2a 2a 2a 2a 2a 2a 31 31 31 31"
                  r" 03 [0-9a-f]{2}  STX '411111\*{6}1111' ETX LRC=[0-9A-F]{2}$",
                  r"COM7 = \\\\\.\\COM7  host > pad  06  ACK$",
                  r"COM7 = \\\\\.\\COM7  end  ppOk  \d+ ms$",
                  r"COM7 = \\\\\.\\COM7  close$"],
    },
    {
        # What a hung-up line looks like to the calls the library makes on it. Reads succeed
        # empty-handed, as they do on a quiet line, so only the status query tells the departure.
        "name": "hangup_calls",
        "program": "port",
        "own_line": True,
        "sim": [],
        "steps": ["hangup_calls"],
        "report": [r"hang up", r"ReadFile ok=1 count=0 error=0", r"ReadFile ok=1 count=0 error=0",
                   r"ClearCommError ok=0 count=0 error=[1-9]\d*",
                   r"GetCommModemStatus ok=\d count=0 error=\d+",
                   r"WaitCommEvent ok=\d count=\d+ error=\d+", r"WriteFile ok=0 count=0 error=[1-9]\d*"],
        "line": [],
    },
    {
        # A Read without a time limit ends when the line hangs up while it waits, and does not
        # wait at all on a line that hung up before it began; nothing is written to show it.
        "name": "wait_then_hangup",
        "program": "port",
        "own_line": True,
        "sim": [],
        "steps": ["wait_then_hangup"],
        "report": [r"open 1", r"hang up soon", r"read 0 ms=(?P<ms>\d+)"],
        "max_ms": 10000,
        "line": [],
    },
    {
        "name": "hangup_then_wait",
        "program": "port",
        "own_line": True,
        "sim": [],
        "steps": ["hangup_then_wait"],
        "report": [r"open 1", r"hang up", r"read 0 ms=(?P<ms>\d+)"],
        "max_ms": 10000,
        "line": [],
    },
    {
        "name": "text_routines",
        "sim": [],
        "steps": ["text"],
        "report": [r"IsNT 1", r"LRC abc 60", r"Trim \[A1\]", r"StrIns \[P-KIT-DV\]",
                   r"chk_cpf valid 0 invalid 1"],
        "line": [],
    },
    {
        # A pad opened by its COM name, through the handle interface.
        "name": "open_device_exchanges",
        "sim": ["--reply", "A1=OK"],
        "steps": ["open_device:COM7", "pad_cmd:A1:2000", "pad_close"],
        "report": [r"open_device pad", r"pad_cmd A1 status=0x0000 answer=OK", r"pads closed"],
        "line": [("host", STX_A1), ("pad", "06"), ("pad", ANSWER_OK), ("host", "06")],
    },
    {
        # COM ports with nothing behind them (none of them COM1, which Wine maps to /dev/ttyS0 by
        # itself), by name, by number and beyond 255; and NUL, which opens but is no COM port.
        "name": "open_device_not_found",
        "sim": [],
        "no_link": True,
        "steps": ["open_device:COM213", "open_port:213", "open_device:com300", "open_device:NUL"],
        "report": [
            r"open_device null reason=1 system=2 message=cannot open COM213 \(\\\\\.\\COM213\): "
            r"no such device \(ERROR_FILE_NOT_FOUND \(2\)\): is the pad plugged in, and is this "
            r"its COM port\?",
            r"open_port null reason=1 system=2 message=cannot open COM213 \(\\\\\.\\COM213\): "
            r"no such device .*",
            r"open_device null reason=1 system=2 message=cannot open com300 "
            r"\(\\\\\.\\COM300\): no such device .*",
            r"open_device null reason=4 system=\d+ message=cannot open NUL: not a serial device "
            r"\(.*\): its line settings cannot be read",
        ],
        "line": [],
        # Each failed open is a session of its own: its note, then why.
        "trace": [r"COM213 = \\\\\.\\COM213  note  card data masked under rule 3$",
                  r"COM213 = \\\\\.\\COM213  open  NOT_FOUND  cannot open COM213 "
                  r"\(\\\\\.\\COM213\): no such device \(ERROR_FILE_NOT_FOUND \(2\)\): .*$",
                  r"COM213 = \\\\\.\\COM213  note  card data masked under rule 3$",
                  r"COM213 = \\\\\.\\COM213  open  NOT_FOUND  .*$",
                  r"com300 = \\\\\.\\COM300  note  card data masked under rule 3$",
                  r"com300 = \\\\\.\\COM300  open  NOT_FOUND  .*$",
                  r"NUL  note  card data masked under rule 3$",
                  r"NUL  open  NOT_SERIAL  cannot open NUL: .*$"],
    },
    {
        # A COM port that another Wine process holds. Windows refuses a second handle on a COM
        # port (ERROR_ACCESS_DENIED, which the library reports as BUSY); Wine does not: its
        # serial devices have no sharing check, so the open goes through while the other process
        # holds the port. Either is accepted here, and nothing else: never a settings failure.
        # (A second open from the same process cannot be shown either: Wine's handle opens, and
        # the pty behind it then refuses the line settings it already has.)
        "name": "open_device_held_elsewhere",
        "sim": ["--reply", "A1=OK"],
        "steps": ["held_elsewhere:COM7", "pad_close"],
        "report": [
            r"holder held",
            r"open_device (pad|null reason=3 system=(5|32) message=cannot open COM7 "
            r"\(\\\\\.\\COM7\): in use by another program or by this one .*)",
            r"pads closed",
        ],
        "line": [],
    },
]

# The kit's pdvkit.exe as a support engineer runs it at a till. Its report is its standard output;
# its exit status and its lines on standard error are checked as well.
CLI_TRACE = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  pid \d+  COM(?P<n>\d+) = \\\\\.\\COM(?P=n)  "
SCENARIOS += [
    {
        "name": "cli_port_traced",
        "program": "cli",
        "sim": ["--reply", "A1=OK"],
        "steps": ["pinpad", "--port", "7", "--trace", "A1"],
        "report": [r"pad: COM7 = \\\\\.\\COM7",
                   CLI_TRACE + r"note  card data masked under rule 3",
                   CLI_TRACE + r"open  ok  pdvkit [0-9.]+  program pdvkit\.exe  utc [+-]\d{4}",
                   CLI_TRACE + r"host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73",
                   CLI_TRACE + r"pad > host  06  ACK",
                   CLI_TRACE + r"pad > host  02 4f 4b 03 07  STX 'OK' ETX LRC=07",
                   CLI_TRACE + r"host > pad  06  ACK",
                   CLI_TRACE + r"end  ppOk  \d+ ms",
                   CLI_TRACE + r"close",
                   r"status: ppOk \(0x0000\)", r"answer: OK", r"length: 2"],
        "line": [("host", STX_A1), ("pad", "06"), ("pad", ANSWER_OK), ("host", "06")],
    },
    {
        # By its COM name, above COM9 (which only the device namespace reaches).
        "name": "cli_device_com12",
        "program": "cli",
        "port": 12,
        "sim": ["--reply", "A1=OK"],
        "steps": ["pinpad", "--device", "COM12", "A1"],
        "report": [r"pad: COM12", r"status: ppOk \(0x0000\)", r"answer: OK", r"length: 2"],
        "line": [("host", STX_A1), ("pad", "06"), ("pad", ANSWER_OK), ("host", "06")],
    },
    {
        # A pad that does not answer: the status, and exit status 1.
        "name": "cli_port_silent",
        "program": "cli",
        "sim": ["--reply", "A1", "--silent", "5"],
        "steps": ["pinpad", "--port", "7", "--timeout", "0", "A1"],
        "report": [r"pad: COM7 = \\\\\.\\COM7", r"status: ppNoAnswer \(0x3009\)"],
        "status": 1,
        "line": [("host", STX_A1)] * 5,
    },
    {
        # Nothing behind COM9: exit status 3 (the pad did not open) and the reason on one line.
        "name": "cli_port_not_found",
        "program": "cli",
        "port": 9,
        "no_link": True,
        "sim": [],
        "steps": ["pinpad", "--port", "9", "A1"],
        "report": [r"pad: COM9 = \\\\\.\\COM9"],
        "status": 3,
        "stderr": [r"pdvkit pinpad: cannot open COM9 \(\\\\\.\\COM9\): no such device "
                   r"\(ERROR_FILE_NOT_FOUND \(2\)\): .+"],
        "line": [],
    },
    {
        # Ctrl-C while the pad holds the command: Wine turns the SIGINT sent to the program into
        # the console's Ctrl-C event. The command is cancelled, the trace ends with its end and
        # close lines, the temporary trace is removed, and the exit status is 130.
        "name": "cli_ctrl_c",
        "program": "cli",
        "sim": ["--reply", "A1"],
        "steps": ["pinpad", "--port", "7", "--timeout", "60000", "--trace", "A1"],
        "interrupt": "pad > host  06  ACK",
        "report": [r"pad: COM7 = \\\\\.\\COM7",
                   CLI_TRACE + r"note  card data masked under rule 3",
                   CLI_TRACE + r"open  ok  pdvkit [0-9.]+  program pdvkit\.exe  utc [+-]\d{4}",
                   CLI_TRACE + r"host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73",
                   CLI_TRACE + r"pad > host  06  ACK",
                   CLI_TRACE + r"end  ppCancelled  (?P<ms>\d+) ms",
                   CLI_TRACE + r"close",
                   r"status: ppCancelled \(0x3010\)"],
        "max_ms": 5000,  # of the 60 s wait: the interrupt comes half a second after the ACK
        "status": 130,
        "no_temporary_trace_left": True,
        "line": [("host", STX_A1), ("pad", "06")],
    },
]

# pinpad-sim's trace, in the lines of the library's trace files.
TRACE_LINE = re.compile(r"^\d{4}-\d\d-\d\d (\d\d):(\d\d):(\d\d)\.(\d{3})  pid \d+  .*?  "
                        r"(host > pad|pad > host)  ([0-9a-f]{2}(?: [0-9a-f]{2})*)  ")


def reset_line(device):
    """Puts the pseudo-terminal back in the state of a new one. Wine applies the line settings
    with tcsetattr; a pty cannot hold 7 data bits or parity, and the C library refuses such a
    request once the other settings already match, so a second open of the same pty would fail
    where a real COM port succeeds."""
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        attrs = termios.tcgetattr(fd)
        attrs[0] = 0  # iflag
        attrs[2] = termios.B38400 | termios.CS8 | termios.CREAD  # cflag
        attrs[3] = (termios.ECHOE | termios.ECHOK | termios.ECHOCTL | termios.ECHOKE)  # lflag
        attrs[4] = attrs[5] = termios.B38400
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
    finally:
        os.close(fd)


def plug_in(args, port, link):
    """A virtual pad of its own (pinpad-sim running a placeholder until its input closes) behind
    `link`, which is replaced at once; returns the process, whose end unplugs the pad."""
    placeholder = ("import os, sys; print(os.environ['PDVKIT_COM%d'], flush=True); "
                   "sys.stdin.read()" % port)
    pad = subprocess.Popen([args.sim, "--port", str(port), "--reply", "A1=OK", "--",
                            sys.executable, "-c", placeholder], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True)
    device = pad.stdout.readline().strip()
    fresh = link + ".new"
    if os.path.lexists(fresh):
        os.remove(fresh)
    os.symlink(device, fresh)
    os.replace(fresh, link)
    reset_line(device)
    return pad


def interrupt_windows_program(exe):
    """Sends SIGINT to the Unix process of the Windows program `exe` in this session, which Wine
    delivers as the console's Ctrl-C event."""
    # Wine names its processes by their Windows path ("Z:\work\...\pdvkit.exe") in one prefix and
    # by the Unix path in another: the name is compared after either kind of separator.
    name = os.path.basename(exe).lower().encode()
    for pid in os.listdir("/proc"):
        try:
            if not pid.isdigit() or os.getsid(int(pid)) != os.getsid(0):
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                program = f.read().split(b"\0")[0]
        except OSError:
            continue
        if os.path.basename(program.replace(b"\\", b"/")).lower() == name:
            os.kill(int(pid), signal.SIGINT)
            return True
    return False


def unplug(pad):
    pad.stdin.close()
    pad.wait()


def inner(args):
    """Runs under pinpad-sim: links the COM port to the pad and runs the host under Wine."""
    plan = json.loads(args.inner)
    port = plan["port"]
    dosdevices = os.path.join(args.prefix, "dosdevices")
    link = os.path.join(dosdevices, f"com{port}")
    if os.path.lexists(link):
        os.remove(link)
    master = None
    plugged = None
    if plan.get("replug"):
        os.makedirs(dosdevices, exist_ok=True)
        plugged = plug_in(args, port, link)
        plan["no_link"] = True
    if plan.get("own_line"):
        # A line of this driver's own, with no pad on it, that it hangs up when the host asks.
        master, slave = os.openpty()
        os.environ[f"PDVKIT_COM{port}"] = os.ttyname(slave)
        os.close(slave)
    device = os.environ.get(f"PDVKIT_COM{port}")
    if not plan.get("no_link"):
        if not device:
            print(f"PDVKIT_COM{port} is not set", file=sys.stderr)
            return 2
        os.makedirs(dosdevices, exist_ok=True)
        os.symlink(device, link)
        reset_line(device)
    if plan.get("program") == "port":
        command = [args.port_host, str(port), *plan["steps"]]
    elif plan.get("program") == "cli":
        command = [args.cli, *plan["steps"]]
    else:
        dll = "Z:" + os.path.abspath(args.dll).replace("/", "\\")
        command = [args.host, dll, str(port), *plan["steps"]]
    host = subprocess.Popen([*wine_run(args), *command], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    for line in host.stdout:
        line = line.rstrip("\r\n")
        print(line, flush=True)
        if plan.get("interrupt") and plan["interrupt"] in line:
            time.sleep(0.5)  # the command waits for the answer by now
            if not interrupt_windows_program(command[0]):
                print("no Windows program to interrupt", file=sys.stderr)
        if line == "paused" and plugged is not None:
            unplug(plugged)
            time.sleep(0.5)  # the host's reader has seen the line hang up by now
            plugged = plug_in(args, port, link)
            host.stdin.write("go\n")
            host.stdin.flush()
        elif line == "paused":
            reset_line(device)
            host.stdin.write("go\n")
            host.stdin.flush()
        elif line in ("hang up", "hang up soon") and master is not None:
            if line == "hang up soon":
                time.sleep(0.5)  # the host is waiting in its Read by now
            # Closing the master side hangs up the terminal for every process that holds it.
            os.close(master)
            master = None
            if line == "hang up":
                host.stdin.write("go\n")
                host.stdin.flush()
    host.stdin.close()
    status = host.wait()
    if plugged is not None:
        unplug(plugged)
    return status


def wine_run(args):
    """The wrapper's command line up to the program: the prefix, and its kind when one is asked."""
    arch = [f"--arch={args.wine_arch}"] if args.wine_arch else []
    return [args.wine_run, *arch, args.prefix]


def trace_units(trace):
    units, times = [], []
    for line in trace.splitlines():
        m = TRACE_LINE.match(line)
        if not m:
            continue
        hours, minutes, seconds, ms = (int(g) for g in m.group(1, 2, 3, 4))
        first_16 = " ".join(m.group(6).upper().split()[:16])
        units.append(("host" if m.group(5) == "host > pad" else "pad", first_16))
        if m.group(5) == "host > pad":
            times.append(((hours * 60 + minutes) * 60 + seconds) * 1000.0 + ms)
    return units, times


def run_scenario(args, scenario):
    port = scenario.get("port", 7)
    plan = {"port": port, "steps": scenario["steps"], "no_link": scenario.get("no_link", False),
            "program": scenario.get("program", "pad"), "own_line": scenario.get("own_line", False),
            "replug": scenario.get("replug", False), "interrupt": scenario.get("interrupt")}
    command = [sys.executable, os.path.abspath(__file__), "--inner", json.dumps(plan),
               "--wine-run", args.wine_run, "--host", args.host, "--dll", args.dll,
               "--port-host", args.port_host, *(["--cli", args.cli] if args.cli else []),
               "--prefix", args.prefix, "--sim", args.sim,
               *(["--wine-arch", args.wine_arch] if args.wine_arch else [])]
    if not plan["own_line"] and not plan["replug"]:
        command = [args.sim, "--port", str(port), "--trace", *scenario["sim"], "--", *command]
    env = dict(os.environ)
    trace_path = None
    if "trace" in scenario:
        trace_path = os.path.join(args.prefix + "-traces", scenario["name"] + ".log")
        os.makedirs(os.path.dirname(trace_path), exist_ok=True)
        if os.path.exists(trace_path):
            os.remove(trace_path)
        # Wine hands the host the Unix environment; the host names the file as Windows does.
        env["PDVKIT_TRACE"] = "Z:" + trace_path.replace("/", "\\")
    temporary = os.path.join(args.prefix, "drive_c", "users", "*", "**", "pdv*.tmp")
    temporary_before = set(glob.glob(temporary, recursive=True))
    start = time.monotonic()
    done, problems = run_bounded(args, command, env, SCENARIO_SECONDS)
    if scenario.get("no_temporary_trace_left"):
        left = set(glob.glob(temporary, recursive=True)) - temporary_before
        if left:
            problems.append(f"the temporary trace is left: {sorted(left)}")
    seconds = time.monotonic() - start
    if trace_path:
        problems += check_trace(trace_path, scenario["trace"])
    lines = [l for l in done.stdout.splitlines() if l.strip()]
    if done.returncode != scenario.get("status", 0):
        problems.append(f"exit status {done.returncode}, expected {scenario.get('status', 0)}")
    said = done.stderr.splitlines()
    for pattern in scenario.get("stderr", []):
        if not any(re.fullmatch(pattern, line.rstrip("\r")) for line in said):
            problems.append(f"no line on standard error matches {pattern!r}")
    # The test hosts end their report with "done"; the CLI's ends with its result.
    want = scenario["report"] + ([] if scenario.get("program") == "cli" else [r"done"])
    captured = {}
    for i, pattern in enumerate(want):
        got = lines[i] if i < len(lines) else "(nothing)"
        m = re.fullmatch(pattern, got)
        if not m:
            problems.append(f"report line {i + 1}: {got!r} does not match {pattern!r}")
            continue
        fields = m.groupdict()
        for name, value in fields.items():
            captured.setdefault(name, []).append(value)
        if "ms" in fields and int(fields["ms"]) < scenario.get("min_ms", 0):
            problems.append(f"returned after {fields['ms']} ms, before {scenario['min_ms']} ms")
        if "ms" in fields and int(fields["ms"]) > scenario.get("max_ms", float("inf")):
            problems.append(f"returned after {fields['ms']} ms, later than {scenario['max_ms']} ms")
        if "close_ms" in fields and int(fields["close_ms"]) > scenario["max_close_ms"]:
            problems.append(f"the reader took {fields['close_ms']} ms to end")
    for name in scenario.get("equal", []):
        if len(set(captured.get(name, []))) > 1:
            problems.append(f"{name} changed: {captured[name]!r}")
    if len(lines) > len(want):
        problems.append(f"more reported than expected: {lines[len(want):]!r}")
    units, times = trace_units(done.stderr)
    expected = [(d, b) for d, b in scenario["line"]]
    if units != expected:
        problems.append(f"line traffic {units!r}, expected {expected!r}")
    gap = scenario.get("min_gap_ms")
    if gap:
        gaps = [b - a for a, b in zip(times, times[1:])]
        if any(g < gap for g in gaps):
            problems.append(f"writes {gaps!r} ms apart, expected at least {gap} ms")
    return problems, seconds, done


# A scenario takes a few seconds; one that has not ended by then hangs.
SCENARIO_SECONDS = 120


def run_bounded(args, command, env, seconds):
    """Runs COMMAND in a process group of its own, for at most SECONDS. One that has not ended by
    then is reported as a problem, and everything it started is ended: the pad, the driver, the
    host and Wine's processes of the prefix (its server, its device manager), which outlive
    their parent."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=env, start_new_session=True)
    try:
        stdout, stderr = process.communicate(timeout=seconds)
        return subprocess.CompletedProcess(command, process.returncode, stdout, stderr), []
    except subprocess.TimeoutExpired:
        end_process_group(process.pid)
        wine_server(args, "--stop-server")
        wine_server(args, "--start-server")  # for the scenarios after this one
        stdout, stderr = process.communicate()
        done = subprocess.CompletedProcess(command, process.returncode, stdout, stderr)
        return done, [f"did not end within {seconds} s: the host, the pad and Wine were ended"]


def end_process_group(group):
    try:
        os.killpg(group, signal.SIGTERM)
        time.sleep(2)
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


def check_trace(path, patterns):
    """The library's own trace file: one line a unit in order, nothing of the card in the clear."""
    try:
        with open(path, encoding="latin-1") as f:
            text = f.read()
    except OSError as error:
        return [f"no trace file: {error}"]
    lines = text.splitlines()
    problems = []
    if len(lines) != len(patterns):
        problems.append(f"trace has {len(lines)} lines, expected {len(patterns)}: {lines!r}")
    for line, pattern in zip(lines, patterns):
        if not re.search(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  pid \d+  " + pattern, line):
            problems.append(f"trace line {line!r} does not match {pattern!r}")
    if PAN in text or PAN.encode().hex() in text.replace(" ", ""):
        problems.append("the card number is in the trace in the clear")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--port-host", required=True)
    parser.add_argument("--cli")
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--wine-arch", choices=["win32", "win64"])
    parser.add_argument("--only", action="append")
    parser.add_argument("--inner")
    args = parser.parse_args()
    for name in ("sim", "wine_run", "host", "dll", "port_host", "prefix", "cli"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.inner:
        return inner(args)

    # The private prefix, made once before the pad runs (a half-made one from an interrupted run
    # is made anew).
    if not os.path.exists(os.path.join(args.prefix, ".pdvkit-ready")):
        shutil.rmtree(args.prefix, ignore_errors=True)
    subprocess.run(wine_run(args), stdin=subprocess.DEVNULL, check=True, timeout=300)
    try:
        return run_scenarios(args)
    finally:
        wine_server(args, "--stop-server")


def wine_server(args, option):
    """Keeps the prefix's Wine server up for good (--start-server), so that it is never stopping
    just as a scenario's programs connect to it, or ends it and every program of the prefix
    (--stop-server)."""
    arch = [f"--arch={args.wine_arch}"] if args.wine_arch else []
    subprocess.run([args.wine_run, *arch, option, args.prefix], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def run_scenarios(args):
    wine_server(args, "--start-server")

    failed = 0
    for scenario in SCENARIOS:
        if args.only and scenario["name"] not in args.only:
            continue
        if scenario.get("program") == "cli" and not args.cli:
            continue
        problems, seconds, done = run_scenario(args, scenario)
        if problems:
            failed += 1
            print(f"FAIL {scenario['name']} ({seconds:.1f} s)")
            for p in problems:
                print(f"  {p}")
            print("  host reported:\n    " + "\n    ".join(done.stdout.splitlines()))
            said = done.stderr.splitlines()
            if len(said) > 80:  # a Wine server ended by force lists all its objects
                said = [f"({len(said) - 80} lines before these left out)"] + said[-80:]
            print("  pad and wine said:\n    " + "\n    ".join(said))
        else:
            print(f"ok   {scenario['name']} ({seconds:.1f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
