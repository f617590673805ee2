#!/usr/bin/env python3
"""Under Wine, a Windows host program reaches a pad behind a serial device server: Debian's
ser2net on 127.0.0.1 in RFC 2217 mode, in front of the Linux virtual PIN pad's pseudo-terminal.

Usage: pad_network_e2e.py --sim PINPAD_SIM --wine-run WINE_RUN --host PAD_HOST_EXE --dll DLL
                          --prefix DIR [--wine-arch win32|win64] [--ser2net SER2NET]

The host opens rfc2217://127.0.0.1:PORT by name (pdvkit_pad_open_device) and exchanges, then
through VerifoneOpen with PDVKIT_COM<n> set to that name. Exits 77 (skipped) when ser2net is not
installed.
"""
import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


def unused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether 127.0.0.1:PORT listens, asked without connecting: a connection to ser2net opens
    its device."""
    wanted = f"0100007F:{port:04X}"
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[1] == wanted and fields[3] == "0A":
                return True
    return False


def run_host(args, steps, env, port=0):
    arch = [f"--arch={args.wine_arch}"] if args.wine_arch else []
    dll = "Z:" + os.path.abspath(args.dll).replace("/", "\\")
    command = [args.wine_run, *arch, args.prefix, args.host, dll, str(port), *steps]
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          env=env, timeout=120)
    return [l.rstrip("\r") for l in done.stdout.splitlines() if l.strip()], done


def check(name, lines, patterns, done):
    problems = []
    for i, pattern in enumerate(patterns):
        got = lines[i] if i < len(lines) else "(nothing)"
        if not re.fullmatch(pattern, got):
            problems.append(f"line {i + 1}: {got!r} does not match {pattern!r}")
    if problems:
        print(f"FAIL {name}")
        for p in problems:
            print(f"  {p}")
        print("  host reported:\n    " + "\n    ".join(lines))
        print("  wine said:\n    " + "\n    ".join(done.stderr.splitlines()[-30:]))
        return False
    print(f"ok   {name}")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--wine-arch", choices=["win32", "win64"])
    parser.add_argument("--ser2net", default=shutil.which("ser2net", path="/usr/sbin:/usr/bin:"
                                                         + os.environ.get("PATH", "")))
    args = parser.parse_args()
    args.prefix = os.path.abspath(args.prefix)
    if not args.ser2net or not os.access(args.ser2net, os.X_OK):
        print("skipped: ser2net is not installed (Debian: ser2net; scripts/install-deps installs it)")
        return SKIPPED
    folder = tempfile.mkdtemp(prefix="pdvkit-net-e2e-")
    sim = subprocess.Popen([args.sim, "--reply", "A1=OK"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    server = None
    try:
        device = sim.stdout.readline().strip()
        if not device.startswith("/dev/"):
            print(f"FAIL pinpad-sim printed {device!r}, not its device")
            return 1
        port = unused_port()
        config = os.path.join(folder, "ser2net.yaml")
        with open(config, "w") as f:
            f.write("connection: &rfc2217\n"
                    f"  accepter: telnet(rfc2217),tcp,127.0.0.1,{port}\n"
                    f"  connector: serialdev,{device},9600n81,local\n")
        server = subprocess.Popen([args.ser2net, "-n", "-d", "-c", config],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        give_up = time.monotonic() + 5
        while not listening(port) and time.monotonic() < give_up:
            time.sleep(0.02)
        if not listening(port):
            print("FAIL ser2net did not start")
            return 1
        url = f"rfc2217://127.0.0.1:{port}"
        env = dict(os.environ)
        ok = True
        lines, done = run_host(args, [f"open_device:{url}", "pad_cmd:A1:2000", "pad_close"], env)
        ok &= check("pdvkit_pad_open_device(rfc2217://...)", lines,
                    [r"open_device pad", r"pad_cmd A1 status=0x0000 answer=OK", r"pads closed",
                     r"done"], done)
        # ser2net lets its device go a moment after its client left.
        time.sleep(1)
        env["PDVKIT_COM7"] = url
        lines, done = run_host(args, ["open", "cmd:A1:2000", "close"], env, port=7)
        ok &= check("VerifoneOpen(7) with PDVKIT_COM7 a network name", lines,
                    [r"open pad", r"cmd A1 status=0x0000 length=2 ms=\d+ answer=4F4B00",
                     r"closed", r"done"], done)
        # Any other value of the variable is still ignored on Windows: COM7 is not there.
        env["PDVKIT_COM7"] = device
        lines, done = run_host(args, ["open_port:7"], env)
        ok &= check("PDVKIT_COM7 a device path is ignored", lines,
                    [r"open_port null reason=\d+ system=\d+ message=cannot open COM7 "
                     r"\(\\\\\.\\COM7\).*", r"done"], done)
        return 0 if ok else 1
    finally:
        for process in (server, sim):
            if process is not None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
