"""`pdvkit pinpad` ended by SIGINT, SIGTERM or SIGHUP: the command is cancelled, its status printed,
the pad closed so that the trace ends in its `end  ppCancelled` and `close` lines, the temporary
trace removed, and the process ends by the signal (128 + N as a shell reports it).

usage: pinpad_signals_test.py PDVKIT_CLI
"""
import json
import os
import signal
import subprocess
import sys
import time
import unittest

CLI = sys.argv[1]
# A pad that acknowledges A1 and never answers it: the command waits its whole --timeout.
SILENT = ["--sim", "--reply", "A1", "--timeout", "60000", "--trace"]
# A cancel lands within 20 ms; the bound leaves room for a loaded machine.
ENDS_WITHIN = 5.0


def own_trace_file(pid, seconds=10.0):
    """The temporary trace that the run's library holds open, found among its descriptors."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
                if os.path.basename(target).startswith("pdvkit-trace-"):
                    return target
        except OSError:
            pass
        time.sleep(0.01)
    raise AssertionError(f"pid {pid} holds no temporary trace file")


def trace_events(text):
    """The events of the trace lines in `text` ("end  ppCancelled  12 ms", "close")."""
    events = []
    for line in text.splitlines():
        parts = line.split("  ", 3)
        if len(parts) == 4 and parts[1].startswith("pid "):
            events.append(parts[3])
    return events


class Signals(unittest.TestCase):
    def run_until_signal(self, args, stdin_text, wait_for, signal_number):
        """Starts pinpad with `args`, writes `stdin_text`, waits until the trace shows `wait_for`
        (the pad's ACK: the command is in its answer's wait; the open: the session reads its
        input), sends the signal, and returns the exit status, the output and the trace file."""
        run = subprocess.Popen([CLI, "pinpad"] + args, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            trace = own_trace_file(run.pid)
            if stdin_text:
                run.stdin.write(stdin_text)
                run.stdin.flush()
            end = time.monotonic() + 10
            while not any(wait_for in e for e in trace_events(open(trace).read())):
                self.assertLess(time.monotonic(), end, f"no {wait_for!r} in the trace")
                time.sleep(0.01)
            time.sleep(0.2)
            sent = time.monotonic()
            run.send_signal(signal_number)
            out, err = run.communicate(timeout=30)
            return run.returncode, time.monotonic() - sent, out, err, trace
        finally:
            run.kill()
            run.wait()
            for stream in (run.stdin, run.stdout, run.stderr):
                stream.close()

    def test_a_signal_cancels_the_command_and_ends_the_run_in_order(self):
        cases = [
            # args, standard input, what the trace shows before the signal, whether a command
            # was cancelled
            (SILENT + ["A1"], "", "pad > host  06  ACK", True),
            (SILENT + ["--json", "A1"], "", "pad > host  06  ACK", True),
            (SILENT + ["--session"], "A1\nB2\n", "pad > host  06  ACK", True),
            (SILENT + ["--session"], "", "open  ok", False),  # waiting for a command
        ]
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for args, given, wait_for, cancelled in cases:
                what = (signal_number.name, args[-1], given)
                status, seconds, out, err, trace = self.run_until_signal(
                    args, given, wait_for, signal_number)
                # Ended by the signal itself: the shell's 128 + N (130, 143, 129).
                self.assertEqual(status, -signal_number, (what, err))
                self.assertLess(seconds, ENDS_WITHIN, what)
                self.assertFalse(os.path.exists(trace), (what, "the temporary trace is left"))
                json_out = "--json" in args
                printed = trace_events(err if json_out else out)
                self.assertEqual(printed[-1], "close", what)
                ends = [e for e in printed if e.startswith("end  ")]
                lines = out.splitlines()
                if not cancelled:
                    self.assertEqual(ends, [], what)
                    self.assertFalse([l for l in lines if l.startswith("status: ")], what)
                    continue
                # One command was sent, and B2 never was.
                self.assertEqual([e.split()[1] for e in ends], ["ppCancelled"], what)
                self.assertEqual(printed[-2].split()[:2], ["end", "ppCancelled"], what)
                self.assertNotIn("B2", out + err, what)
                if json_out:
                    self.assertEqual(json.loads(lines[-1])["status_name"], "ppCancelled", what)
                else:
                    self.assertIn("status: ppCancelled (0x3010)", lines, what)
                    # With --trace the trace, close included, comes before the status line of
                    # a single command.
                    if "--session" not in args:
                        self.assertEqual(lines[-1], "status: ppCancelled (0x3010)", what)
                self.assertNotIn("pdvkit pinpad:", err, what)  # no hint: nothing went wrong


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
