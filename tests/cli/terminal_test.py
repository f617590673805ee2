"""The CLI at a terminal: `pdvkit pinpad` shows on one rewritten line of standard error what was
sent, whether the pad acknowledged it and how long the answer has been awaited, clears it at the
end or when a signal ends the run, and prompts in a session; `pdvkit type --delay` counts down.
Nothing of that when standard error is not a terminal.

usage: terminal_test.py PDVKIT_CLI
"""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import time
import unittest

CLI = sys.argv[1]


class Terminal:
    """A program with standard error (and, when asked, standard input) on a pseudo-terminal and
    standard output on a pipe."""

    def __init__(self, args, stdin_too=False, env=None):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen(args, stdin=slave if stdin_too else subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=slave, env=env)
        os.close(slave)
        self.seen = b""

    def read_until(self, pattern, timeout=20):
        """Reads the terminal until `pattern` (bytes, a regex) shows, or the program ends."""
        end = time.monotonic() + timeout
        while not re.search(pattern, self.seen) and time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 4096)
            except OSError:  # the program has ended and closed the terminal
                break
            if not chunk:
                break
            self.seen += chunk
        return re.search(pattern, self.seen) is not None

    def finish(self, timeout=30):
        self.read_until(b"(?!x)x", timeout=timeout)  # everything, to the end
        status = self.process.wait(timeout=timeout)
        out = self.process.stdout.read().decode()
        self.process.stdout.close()
        os.close(self.master)
        return status, self.seen.decode(), out


CLEARED = r"\r +\r"


class Progress(unittest.TestCase):
    def test_the_wait_for_the_answer_counts_the_seconds(self):
        term = Terminal([CLI, "pinpad", "--sim", "--reply", "A1", "--timeout", "2500", "A1"])
        status, seen, out = term.finish()
        self.assertEqual(status, 1)
        self.assertEqual(out, "pad: virtual PIN pad\nstatus: ppNoAnswer (0x3009)\n")
        for second in range(3):
            self.assertIn("\rA1 sent, ACK: waiting up to 2.5 s for the answer, %d s" % second,
                          seen)
        # Cleared before the hint, which stands on a line of its own.
        self.assertRegex(seen, CLEARED + r"pdvkit pinpad: the pad ACKed A1 and sent no answer "
                                          r"in 2\.5 s: [^\r]*\r\n$")

    def test_retries_and_naks_show(self):
        # Two NAKs, then a copy the pad ignores: a second of waiting for its ACK.
        term = Terminal([CLI, "pinpad", "--sim", "--nak", "2", "--silent", "1", "A1"])
        status, seen, _ = term.finish()
        self.assertEqual(status, 0)
        self.assertIn("\rA1 sent (copy 3), 2 NAKs: waiting for the ACK", seen)
        self.assertRegex(seen, CLEARED + "$")

    def test_nothing_when_not_wanted(self):
        # --json and --quiet on a terminal; and standard error that is not one.
        for args in (["--json"], ["--quiet"]):
            term = Terminal([CLI, "pinpad", "--sim", "--reply", "A1", "--timeout", "300"] + args +
                            ["A1"])
            status, seen, _ = term.finish()
            self.assertEqual(status, 1, args)
            self.assertNotIn("waiting", seen, args)
            self.assertNotIn("\r ", seen, args)
        run = subprocess.run([CLI, "pinpad", "--sim", "--reply", "A1", "--timeout", "1200",
                              "A1"], capture_output=True, text=True, timeout=60)
        self.assertNotIn("waiting", run.stderr)
        self.assertNotIn("\r", run.stderr)

    def test_a_signal_clears_the_line(self):
        term = Terminal([CLI, "pinpad", "--sim", "--reply", "A1", "--timeout", "8000", "A1"])
        self.assertTrue(term.read_until(rb"waiting up to 8 s for the answer, 1 s"), term.seen)
        term.process.send_signal(signal.SIGINT)
        status, seen, _ = term.finish()
        self.assertEqual(status, -signal.SIGINT)  # 128 + 2 in a shell
        self.assertRegex(seen, CLEARED + "$")


class Session(unittest.TestCase):
    def test_a_prompt_for_each_command(self):
        term = Terminal([CLI, "pinpad", "--sim", "--session"], stdin_too=True)
        self.assertTrue(term.read_until(b"> "), term.seen)
        os.write(term.master, b"A1\n")
        self.assertTrue(term.read_until(b"A1\r\n(.|\n)*> "), term.seen)
        os.write(term.master, b"\x04")  # the end of the input
        status, _, out = term.finish()
        self.assertEqual(status, 0)
        self.assertIn("command: A1\nstatus: ppOk (0x0000)\n", out)

    def test_no_prompt_for_a_pipe(self):
        run = subprocess.run([CLI, "pinpad", "--sim", "--session"], input="A1\n",
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr, "")


@unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb for a display to type into")
class TypeDelay(unittest.TestCase):
    def test_counts_down_to_the_typing(self):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"],
                                  pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            with os.fdopen(read_end) as numbers:
                display = ":" + numbers.readline().strip()
            env = dict(os.environ, DISPLAY=display)
            term = Terminal([CLI, "type", "--delay", "1500", "1"], env=env)
            status, seen, _ = term.finish()
            self.assertEqual(status, 0, seen)
            self.assertIn("\rtyping in 2 s: focus the window", seen)
            self.assertIn("\rtyping in 1 s: focus the window", seen)
            self.assertRegex(seen, CLEARED + "$")
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
