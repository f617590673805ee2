"""`pdvkit pinpad` for scripts: --json gives one JSON object an exchange, and a session ('-' or
--session) sends the commands of standard input over one open port, each result printed as it
comes.

usage: pinpad_session_test.py PDVKIT_CLI
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

CLI = sys.argv[1]
# With card data in the clear, the library's trace notes so at each open of the port: a count of
# these lines is a count of opens.
OPEN_NOTE = "card data is NOT masked in this file"
KEYS = {"pad", "command", "status", "status_name", "answer", "length", "ms"}


class TraceFile:
    """A trace file that already holds a line, so that each open adds exactly one note."""

    def __enter__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "pad.log")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write("an earlier trace\n")
        self.env = dict(os.environ, PDVKIT_TRACE_CLEAR="1")
        return self

    def lines(self):
        with open(self.path, encoding="utf-8") as f:
            return f.read().splitlines()

    def opens(self):
        return sum(OPEN_NOTE in line for line in self.lines())

    def ends(self):
        return [line.split("  end  ", 1)[1] for line in self.lines() if "  end  " in line]

    def __exit__(self, *_):
        self.folder.cleanup()


class Json(unittest.TestCase):
    def test_one_object_an_exchange(self):
        cases = [
            (["--reply", "A1=HELLO", "A1"], 0,
             {"status": 0, "status_name": "ppOk", "answer": "HELLO", "length": 5}),
            (["--reply", "A1=a\"b\\c", "A1"], 0,
             {"status": 0, "status_name": "ppOk", "answer": "a\"b\\c", "length": 5}),
            (["--nak", "5", "A1"], 1,
             {"status": 0x3201, "status_name": "ppNakReceived", "answer": None, "length": 0}),
            (["--reply", "A1", "--timeout", "300", "A1"], 1,
             {"status": 0x3009, "status_name": "ppNoAnswer", "answer": None, "length": 0}),
        ]
        for args, exit_status, expected in cases:
            run = subprocess.run([CLI, "pinpad", "--sim", "--json"] + args, capture_output=True, text=True,
                                 timeout=60)
            self.assertEqual(run.returncode, exit_status, (args, run.stderr))
            lines = run.stdout.splitlines()
            self.assertEqual(len(lines), 1, (args, run.stdout))
            got = json.loads(lines[0])
            self.assertEqual(set(got), KEYS, args)
            self.assertEqual(got["pad"], "virtual PIN pad", args)
            self.assertEqual(got["command"], "A1", args)
            for key, value in expected.items():
                self.assertEqual(got[key], value, (args, key))
            self.assertIsInstance(got["ms"], int)
            # An answer the pad ACKs goes out after the host's 500 ms pause.
            if expected["status"] == 0:
                self.assertGreaterEqual(got["ms"], 450, args)

    def test_a_port_that_does_not_open_is_a_document_too(self):
        # A consumer always has a document: the reason by its constant's name, the system's
        # error and the library's message; exit status 3 tells it from a pad's status.
        cases = [
            ("/dev/ttyNOPE7", "NOT_FOUND", 2),
            ("/dev/null", "NOT_SERIAL", 25),
        ]
        for device, reason, system_error in cases:
            run = subprocess.run([CLI, "pinpad", "--json", "--device", device, "A1"],
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 3, (device, run.stderr))
            lines = run.stdout.splitlines()
            self.assertEqual(len(lines), 1, run.stdout)
            got = json.loads(lines[0])
            self.assertEqual(set(got), {"error", "reason", "system_error", "message"})
            self.assertEqual((got["error"], got["reason"], got["system_error"]),
                             ("open", reason, system_error), device)
            self.assertTrue(got["message"].startswith("cannot open " + device + ": "), got)
            self.assertIn(got["message"], run.stderr)

    def test_trace_goes_beside_the_json(self):
        run = subprocess.run([CLI, "pinpad", "--sim", "--json", "--trace", "A1"], capture_output=True,
                             text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(json.loads(run.stdout)["answer"], "OK")
        self.assertIn("host > pad  02 41 31 03 73", run.stderr)


class Session(unittest.TestCase):
    def start(self, args, trace):
        return subprocess.Popen([CLI, "pinpad", "--sim", "--trace-file", trace.path] + args,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=trace.env)

    def test_three_commands_on_one_open_port(self):
        with TraceFile() as trace:
            pad = self.start(["--json", "--reply", "B2=HI", "--nak", "0", "-"], trace)
            results = []
            # Each result comes before the next command is written: printed as it arrives.
            for command in ("A1", "B2", "C3"):
                pad.stdin.write(command + "\n")
                pad.stdin.flush()
                results.append(json.loads(pad.stdout.readline()))
            pad.stdin.close()
            rest = pad.stdout.read()
            self.assertEqual(pad.wait(timeout=60), 0, pad.stderr.read())
            pad.stdout.close()
            pad.stderr.close()
            self.assertEqual(rest, "")
            self.assertEqual([(r["command"], r["answer"], r["status_name"]) for r in results],
                             [("A1", "OK", "ppOk"), ("B2", "HI", "ppOk"), ("C3", "OK", "ppOk")])
            self.assertEqual([e.split()[0] for e in trace.ends()], ["ppOk"] * 3, trace.lines())
            self.assertEqual(trace.opens(), 1, trace.lines())

    def test_the_open_count_counts_opens(self):
        # The same three commands as three runs open the port three times.
        with TraceFile() as trace:
            for command in ("A1", "B2", "C3"):
                run = subprocess.run([CLI, "pinpad", "--sim", "--trace-file", trace.path, command],
                                     capture_output=True, text=True, timeout=60, env=trace.env)
                self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(trace.opens(), 3, trace.lines())

    def test_plain_session_and_end_of_input(self):
        cases = [
            # --session and '-' alike; empty lines and CR line ends as a DOS file has them.
            (["--session"], "A1\n\nB2\r\n", 0, ["A1", "B2"]),
            (["-"], "A1\nB2", 0, ["A1", "B2"]),  # the last line without its line end
            (["-"], "", 0, []),
            (["--nak", "5", "-"], "A1\nB2\n", 1, ["A1", "B2"]),
        ]
        for args, given, exit_status, commands in cases:
            with TraceFile() as trace:
                pad = self.start(args, trace)
                out, err = pad.communicate(given, timeout=60)
                self.assertEqual(pad.returncode, exit_status, (args, given, err))
                lines = out.splitlines()
                self.assertEqual(lines[0], "pad: virtual PIN pad")
                self.assertEqual([l[len("command: "):] for l in lines if l.startswith("command: ")],
                                 commands, (args, given))
                self.assertEqual(len([l for l in lines if l.startswith("status: ")]),
                                 len(commands), out)
                self.assertEqual(trace.opens(), 1, (args, given))

    def test_session_refuses_a_command_too(self):
        run = subprocess.run([CLI, "pinpad", "--sim", "--session", "A1"], capture_output=True, text=True,
                             timeout=60)
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.stderr, "pdvkit pinpad: --session takes no COMMAND\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
