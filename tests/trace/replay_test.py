"""A trace recorded through PDVKIT_TRACE, with faults, played back by pinpad-sim --replay: the
same commands get the same statuses and answers (a card number comes back as the trace masked
it), and a command the trace does not hold gets no answer. Each session of the trace names its
masking rule; a trace written before the notes (the file beside this one) replays in the same
file, its commands matched under the first rule.

usage: replay_test.py PDVKIT_CLI PINPAD_SIM
"""
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest

CLI, PINPAD_SIM = sys.argv[1], sys.argv[2]

# (command, the virtual pad's options while recording, the answer the replay gives)
SCENARIOS = [
    ("B1", ["--nak", "2", "--bad-check", "1", "--reply", "B1=HELLO"], "HELLO"),
    ("C1", ["--nak", "5"], None),
    ("D1", ["--other-framing", "--reply", "D1=WORLD"], "WORLD"),
    ("E1", ["--reply", "E1=4111111111111111=2512"], "411111******1111=****"),
    ("20", ["--reply", "20=SISO", "--stray", "41"], "SISO"),
    # A card number in groups in the command: the trace holds it masked, and the live command
    # matches it masked the same way.
    ("F2 4111-1111-1111-1111", ["--reply", "F2=DASH"], "DASH"),
]

# Written by the library before the traces named their masking rule, under the first rule, which
# left the track after a 'D' in the clear: the live commands masked under today's rule would not
# match what it holds ("F1 41111*******1111" and "G155000*******0004D*******" today).
BEFORE_RULE_NOTES = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "recorded_before_rule_notes.log")
# (command, the answer that trace gives)
FROM_BEFORE_RULE_NOTES = [("F1 4111111111111111", "PAID"),
                          ("G15500000000000004D2512101", "TRACK")]


def outcome(output):
    """The status, answer and length lines of `pdvkit pinpad`."""
    return [line for line in output.splitlines()
            if line.startswith(("status:", "answer:", "length:"))]


class Replay(unittest.TestCase):
    def test_trace_replays_to_the_same_results(self):
        with tempfile.TemporaryDirectory() as folder:
            trace = os.path.join(folder, "field.log")
            recorded = []
            for command, options, _ in SCENARIOS:
                run = subprocess.run([CLI, "pinpad", "--sim"] + options +
                                     ["--trace-file", trace, command],
                                     capture_output=True, text=True, timeout=60)
                recorded.append(outcome(run.stdout))
            self.assertEqual(recorded[1], ["status: ppNakReceived (0x3201)"])
            with open(trace) as f:
                text = f.read()
            # Every session (one process of the CLI each) begins with the note of its rule.
            first_of_pid = {}
            for line in text.splitlines():
                first_of_pid.setdefault(line.split("  ")[1], line)
            self.assertEqual(len(first_of_pid), len(SCENARIOS))
            for line in first_of_pid.values():
                self.assertTrue(line.endswith("  note  card data masked under rule 3"), line)
            self.assertNotIn("4111-1111-1111-1111", text)
            # The "2" of the command is a digit group joined to the number by a blank.
            self.assertIn("'F2 4111-1***-****-1111'", text)

            # The older trace and the new one in one file, as a field file holds them.
            with open(BEFORE_RULE_NOTES) as f:
                older = f.read()
            with open(trace, "w") as f:
                f.write(older + text)

            pad = subprocess.Popen([PINPAD_SIM, "--replay", trace, "--speed", "2"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                device = pad.stdout.readline().strip()
                self.assertTrue(device.startswith("/dev/"), device)
                env = dict(os.environ, PDVKIT_COM1=device)
                env.pop("PDVKIT_TRACE", None)
                for (command, _, answer), expected in zip(SCENARIOS, recorded):
                    run = subprocess.run([CLI, "pinpad", "--port", "1", command], env=env,
                                         capture_output=True, text=True, timeout=60)
                    replayed = outcome(run.stdout)
                    self.assertEqual(replayed[0], expected[0], command)
                    if answer is not None:
                        self.assertEqual(replayed[1:], ["answer: " + answer,
                                                        "length: %d" % len(answer)], command)
                for command, answer in FROM_BEFORE_RULE_NOTES:
                    run = subprocess.run([CLI, "pinpad", "--port", "1", command], env=env,
                                         capture_output=True, text=True, timeout=60)
                    self.assertEqual(outcome(run.stdout), ["status: ppOk (0x0000)",
                                                           "answer: " + answer,
                                                           "length: %d" % len(answer)], command)
                # Not in the trace: no ACK, five times, and the replay says which command.
                run = subprocess.run([CLI, "pinpad", "--port", "1", "Z9"], env=env,
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(outcome(run.stdout), ["status: ppNoAnswer (0x3009)"])
            finally:
                pad.terminate()
                _, errors = pad.communicate(timeout=10)
            self.assertIn("not in the trace, no answer: host > pad  02 5A 39 03", errors)


COMMAND_A1 = bytes([0x02, 0x41, 0x31, 0x03, 0x73])


def trace_line(when, direction, data):
    """A trace line as the library writes it, the names column reduced to a word."""
    return (f"{when}  pid 77  COM1 = /dev/ttyUSB0  {direction}  " +
            " ".join(f"{b:02x}" for b in data) + "  bytes\n")


def host_side(device):
    """The host's end of the pad's pseudo-terminal, raw, as the library opens it."""
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd


def read_for(fd, seconds):
    """What the pad sends within `seconds`."""
    data, deadline = b"", time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], max(deadline - time.monotonic(), 0))
        if ready:
            data += os.read(fd, 65536)
    return data


class PadTraceReplays(unittest.TestCase):
    def test_pinpad_sim_trace_is_read_by_pdvkit_trace_and_replayed(self):
        run = subprocess.run([PINPAD_SIM, "--trace", "--nak", "1", "--reply", "A1=HELLO", "--",
                              CLI, "pinpad", "--port", "1", "A1"],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stderr.splitlines()
        self.assertTrue(lines[0].endswith("  note  card data masked under rule 3"), lines[0])
        self.assertRegex(lines[1], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  pid \d+  "
                         r"COM1 = /dev/\S+  host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73$")
        with tempfile.TemporaryDirectory() as folder:
            trace = os.path.join(folder, "pad.log")
            with open(trace, "w") as f:
                f.write(run.stderr)
            summary = json.loads(subprocess.run([CLI, "trace", "--json", trace],
                                                capture_output=True, text=True, timeout=60,
                                                check=True).stdout)
            self.assertEqual(summary["unreadable_lines"], 0)
            port = summary["ports"][0]
            self.assertEqual((port["naks_received"], port["attempts"]), (1, {"2": 1}))
            self.assertEqual([e["command"] for e in summary["exchanges"]], ["A1"])
            replay = subprocess.run([PINPAD_SIM, "--replay", trace, "--speed", "4", "--", CLI,
                                     "pinpad", "--port", "1", "A1"],
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(outcome(replay.stdout), ["status: ppOk (0x0000)", "answer: HELLO",
                                                      "length: 5"], replay.stderr)


class HostileReplayFiles(unittest.TestCase):
    def test_what_is_not_a_regular_file_is_refused_at_once(self):
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "fifo")
            os.mkfifo(fifo)
            for path in ("/dev/zero", fifo, folder):
                started = time.monotonic()
                run = subprocess.run([PINPAD_SIM, "--replay", path], capture_output=True,
                                     text=True, timeout=30)
                self.assertLess(time.monotonic() - started, 10, path)
                self.assertEqual(run.returncode, 2, path)
                self.assertIn(f"--replay {path} is not a regular file", run.stderr)

    def serve(self, trace_text, *options):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        trace = os.path.join(folder.name, "pad.log")
        with open(trace, "w") as f:
            f.write(trace_text)
        pad = subprocess.Popen([PINPAD_SIM, "--replay", trace] + list(options),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        def end():
            if pad.poll() is None:
                pad.kill()
                pad.wait()
            pad.stdout.close()
            pad.stderr.close()
        self.addCleanup(end)
        device = pad.stdout.readline().decode().strip()
        self.assertTrue(device.startswith("/dev/"), device)
        return pad, device

    def assert_ends_on_sigterm(self, pad):
        """Ends `pad` with SIGTERM and returns what it printed on standard error."""
        pad.send_signal(signal.SIGTERM)
        try:
            pad.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.fail("pinpad-sim did not end on SIGTERM")
        errors = pad.stderr.read().decode()
        self.assertNotIn("runtime error", errors)
        self.assertEqual(pad.returncode, 0, errors)
        return errors

    def test_a_huge_recorded_unit_is_cut_and_sigterm_still_ends_the_serving(self):
        # A 1 MB answer that the host never reads: the pad sends at most its cut, and a stop
        # signal ends it while the host still reads nothing.
        huge = bytes([0x02]) + b"9" * (1 << 20) + bytes([0x03, 0x00])
        text = (trace_line("2026-12-24 10:00:00.000", "host > pad", COMMAND_A1) +
                trace_line("2026-12-24 10:00:00.010", "pad > host", b"\x06") +
                trace_line("2026-12-24 10:00:00.020", "pad > host", huge))
        pad, device = self.serve(text)
        fd = host_side(device)
        try:
            os.write(fd, COMMAND_A1)
            time.sleep(1)  # the pad writes into a line that nobody reads
            self.assert_ends_on_sigterm(pad)
        finally:
            os.close(fd)
        fd = None
        pad, device = self.serve(text)
        fd = host_side(device)
        try:
            os.write(fd, COMMAND_A1)
            received = read_for(fd, 2)
            self.assertEqual(received[:1], b"\x06")
            self.assertEqual(len(received), 1 + 4096, "the unit is cut to 4 KB")
            self.assert_ends_on_sigterm(pad)
        finally:
            os.close(fd)

    def test_a_packet_cut_by_a_pause_or_without_an_end_is_dropped(self):
        # The host's packet stops halfway, or runs on with no end character; the command sent
        # after it is answered as if the broken one had not come.
        text = (trace_line("2026-12-24 10:00:00.000", "host > pad", COMMAND_A1) +
                trace_line("2026-12-24 10:00:00.010", "pad > host", b"\x06"))
        cases = [("cut by a pause", [COMMAND_A1[:2], 1.0, COMMAND_A1]),
                 ("with no end", [b"\x02" + b"9" * 20000, COMMAND_A1])]
        for name, steps in cases:
            with self.subTest(name):
                pad, device = self.serve(text)
                fd = host_side(device)
                try:
                    for step in steps:
                        if isinstance(step, float):
                            time.sleep(step)
                        else:
                            os.write(fd, step)
                    self.assertEqual(read_for(fd, 3), b"\x06")
                    self.assertNotIn("not in the trace", self.assert_ends_on_sigterm(pad))
                finally:
                    os.close(fd)

    def test_far_apart_times_are_a_bounded_pause(self):
        # Lines almost ten thousand years apart: the pause is played as the longest a replay
        # plays (a minute, here divided by the speed), with no overflow on the way.
        text = (trace_line("0001-01-01 00:00:00.000", "host > pad", COMMAND_A1) +
                trace_line("9999-12-31 23:59:59.999", "pad > host", b"\x06"))
        for speed, answer_within in (("1", None), ("0.01", None), ("1000", 5)):
            with self.subTest(speed=speed):
                pad, device = self.serve(text, "--speed", speed)
                fd = host_side(device)
                try:
                    os.write(fd, COMMAND_A1)
                    received = read_for(fd, answer_within or 1)
                    # At 1000 times: 60 ms; slower, not within a second.
                    self.assertEqual(received, b"\x06" if answer_within else b"")
                    self.assertIsNone(pad.poll(), "pinpad-sim ended")
                    self.assert_ends_on_sigterm(pad)
                finally:
                    os.close(fd)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
