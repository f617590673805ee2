#!/usr/bin/env python3
"""The trace page of 10,000 exchanges: how long headless Chromium takes from navigation start to
the timeline's first render, with the page's size. Run it on two cores, as the till's machine
has them:

    taskset -c 2,3 /usr/bin/python3 bench/trace_page.py build/default/tools/pdvkit/pdvkit

The trace is written here line by line in the library's format: ACKs, answers, and a fault or a
retry in some exchanges, on two ports.
"""
import datetime
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "trace"))
import headless_chromium  # noqa: E402

EXCHANGES = 10000
RUNS = 5


def check(text):
    value = 0
    for byte in text:
        value ^= byte
    return value


def frame(text, good=True):
    body = text.encode() + b"\x03"
    return b"\x02" + body + bytes([check(body) ^ (0 if good else 1)])


def hex_of(data):
    return " ".join(f"{b:02x}" for b in data)


def write_trace(path):
    t = datetime.datetime(2026, 12, 24, 9, 0, 0)
    lines = []

    def line(port, kind, at):
        stamp = at.strftime("%Y-%m-%d %H:%M:%S.") + f"{at.microsecond // 1000:03d}"
        lines.append(f"{stamp}  pid 4242  {port}  {kind}")

    def unit(port, host, data, at):
        names = "STX ... ETX" if data[0] == 2 else {6: "ACK", 21: "NAK"}.get(data[0], "0x..")
        line(port, ("host > pad  " if host else "pad > host  ") + hex_of(data) + "  " + names, at)

    ms = datetime.timedelta(milliseconds=1)
    for n in range(EXCHANGES):
        port = "COM1 = /dev/ttyUSB0" if n % 2 == 0 else "COM2 = /dev/ttyUSB1"
        command = frame(f"C{n % 50:02d}{n:05d}")
        start = t
        unit(port, True, command, t)
        if n % 17 == 0:  # a NAK and a second copy
            t += 40 * ms
            unit(port, False, b"\x15", t)
            t += 40 * ms
            unit(port, True, command, t)
        t += 45 * ms
        unit(port, False, b"\x06", t)
        t += 120 * ms
        if n % 29 == 0:  # a bad check character, NAKed
            unit(port, False, frame("ANSWER 0000 %05d" % n, good=False), t)
            t += 150 * ms
            unit(port, True, b"\x15", t)
            t += 10 * ms
        unit(port, False, frame("ANSWER 0000 %05d" % n), t)
        t += 150 * ms
        unit(port, True, b"\x06", t)
        t += 500 * ms
        status = "ppNoAnswer" if n % 97 == 0 else "ppOk"
        line(port, f"end  {status}  {int((t - start) / ms)} ms", t)
        t += 200 * ms
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    cli = sys.argv[1]
    why = headless_chromium.available()
    if why:
        sys.exit("trace_page: " + why)
    with tempfile.TemporaryDirectory() as d:
        trace, page = os.path.join(d, "pad.log"), os.path.join(d, "pad.html")
        write_trace(trace)
        subprocess.run([cli, "trace", "--html", page, trace], check=True,
                       stdout=subprocess.DEVNULL)
        renders, loads = [], []
        with headless_chromium.Browser() as browser:
            for _ in range(RUNS):
                browser.open("about:blank")
                browser.open("file://" + page)
                driver = browser.driver
                renders.append(float(driver.execute_script(
                    "return document.body.getAttribute('data-first-render-ms')")))
                loads.append(float(driver.execute_script(
                    "var t = performance.getEntriesByType('navigation')[0];"
                    "return t.loadEventEnd")))
                count = driver.execute_script("return document.querySelectorAll('.exchange').length")
                assert count == EXCHANGES, count
        print(f"cores: {len(os.sched_getaffinity(0))}")
        print(f"trace: {EXCHANGES} exchanges, {os.path.getsize(trace) / 1e6:.1f} MB")
        print(f"page: {os.path.getsize(page) / 1e6:.2f} MB")
        print(f"first render of the timeline: median {statistics.median(renders):.0f} ms, "
              f"max {max(renders):.0f} ms over {RUNS} loads (from navigation start)")
        print(f"load event: median {statistics.median(loads):.0f} ms")


if __name__ == "__main__":
    main()
