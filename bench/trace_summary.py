#!/usr/bin/env python3
"""`pdvkit trace` on a trace of 10,048 exchanges (about 4 MB): the summary's and --json's time
and peak memory, beside `wc -l` and `grep -c` on the same file in the same run, so that the
ratio holds on any machine:

    python3 bench/trace_summary.py build/default/tools/pdvkit/pdvkit

The trace is trace_page.py's: ACKs, answers, a NAK, a bad check character or a silence in some
exchanges, on two ports. Each program runs RUNS times, the programs in turn; the median time and
the largest peak resident size are given, and each time as a multiple of wc -l's median.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trace_page  # noqa: E402

EXCHANGES = 10048
RUNS = 15


def run_ms(command):
    started = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit(f"trace_summary: {' '.join(command)} failed")
    return (time.monotonic() - started) * 1000


def peak_mb(command):
    """The largest peak resident size in MB of three runs. The peak is GNU time's (%M), as the
    rusage of a child forked from here counts this Python too."""
    peaks = []
    for _ in range(3):
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        peaks.append(int(done.stderr.split()[-1]) / 1024)
    return max(peaks)


def main():
    cli = sys.argv[1]
    trace_page.EXCHANGES = EXCHANGES
    with tempfile.TemporaryDirectory() as d:
        trace = os.path.join(d, "pad.log")
        trace_page.write_trace(trace)
        size_mb = os.path.getsize(trace) / 2**20
        print(f"trace: {EXCHANGES} exchanges, {size_mb:.1f} MB; {RUNS} runs each")
        rows = [("wc -l", ["wc", "-l", trace]), ("grep -c", ["grep", "-c", "end", trace]),
                ("pdvkit trace", [cli, "trace", trace]),
                ("pdvkit trace --json", [cli, "trace", "--json", trace])]
        # One run of each before any is timed (the file and the programs in the page cache), then
        # the rows in turn, so that a change in the machine's load falls on all of them alike.
        for _, command in rows:
            run_ms(command)
        times = {name: [] for name, _ in rows}
        for _ in range(RUNS):
            for name, command in rows:
                times[name].append(run_ms(command))
        wc_ms = statistics.median(times["wc -l"])
        for name, command in rows:
            ms = statistics.median(times[name])
            peak = peak_mb(command)
            print(f"{name:20} {ms:8.1f} ms  {ms / wc_ms:6.1f} x wc -l  peak {peak:6.1f} MB"
                  f"  (file + {peak - size_mb:.1f} MB)")


if __name__ == "__main__":
    main()
