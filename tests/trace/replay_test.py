"""A trace recorded through PDVKIT_TRACE, with faults, played back by pinpad-sim --replay: the
same commands get the same statuses and answers (a card number comes back as the trace masked
it), and a command the trace does not hold gets no answer. Each session of the trace names its
masking rule; a trace written before the notes (the file beside this one) replays in the same
file, its commands matched under the first rule.

usage: replay_test.py PDVKIT_CLI PINPAD_SIM
"""
import os
import subprocess
import sys
import tempfile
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
                self.assertTrue(line.endswith("  note  card data masked under rule 2"), line)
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
