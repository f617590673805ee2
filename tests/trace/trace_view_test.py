"""`pdvkit trace`: traces recorded through PDVKIT_TRACE with the virtual pad injecting known
faults are counted exactly; damaged lines are counted, named and skipped; files are merged by
their sessions' UTC offsets, with a rotated FILE.1; and `pdvkit pinpad --trace` prints each line
as it happens.

usage: trace_view_test.py PDVKIT_CLI FIXTURES_DIR
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

CLI, FIXTURES = sys.argv[1], sys.argv[2]
FAULTS = ["bad_check", "wrong_framing", "stray", "no_answer", "no_answer_after_ack", "stall",
          "gone"]


def trace(*args):
    run = subprocess.run([CLI, "trace"] + list(args), capture_output=True, text=True, timeout=60)
    return run


def trace_json(*files):
    run = trace("--json", *files)
    if run.returncode != 0:
        raise AssertionError(run.stderr)
    return json.loads(run.stdout)


class Recorded(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def record(self, name, *pad_options, commands=("A1",), env=None):
        path = os.path.join(self.dir.name, name)
        for command in commands:
            subprocess.run([CLI, "pinpad", "--sim"] + list(pad_options) + [command],
                           env=dict(os.environ, PDVKIT_TRACE=path, **(env or {})),
                           capture_output=True, timeout=60)
        return path

    def test_each_injected_fault_is_counted_exactly(self):
        # The pad's option, then what the trace must show: the faults, the status, the copies of
        # the command sent, the answer frames taken, and the NAKs received and sent.
        cases = [
            (["--nak", "2"], {}, "ppOk", 3, 1, 2, 0),
            (["--bad-check", "1"], {"bad_check": 1}, "ppOk", 1, 2, 0, 1),
            (["--other-framing"], {"wrong_framing": 1}, "ppOk", 1, 2, 0, 1),
            (["--stray", "04"], {"stray": 1}, "ppOk", 2, 1, 0, 0),
            (["--silent", "1"], {"no_answer": 1}, "ppOk", 2, 1, 0, 0),
            (["--silent", "5"], {"no_answer": 5}, "ppNoAnswer", 5, None, 0, 0),
            # The pad ACKs and never answers: the commonest failure at a till.
            (["--reply", "A1", "--timeout", "300"], {"no_answer_after_ack": 1}, "ppNoAnswer", 1,
             None, 0, 0),
            (["--gap"], {"stall": 1}, "ppOk", 1, 2, 0, 1),
            (["--no-end"], {"stall": 1}, "ppOk", 1, 2, 0, 1),
        ]
        for i, (options, faults, status, attempts, answers, naks_in, naks_out) in enumerate(cases):
            with self.subTest(options=options):
                doc = trace_json(self.record(f"case{i}.log", *options))
                self.assertEqual(doc["unreadable_lines"], 0)
                port = doc["ports"][0]
                self.assertEqual(port["faults"], {k: faults.get(k, 0) for k in FAULTS})
                self.assertEqual(port["statuses"], {status: 1})
                self.assertEqual(port["attempts"], {str(attempts): 1})
                self.assertEqual(port["answer_attempts"], {str(answers): 1} if answers else {})
                self.assertEqual((port["naks_received"], port["naks_sent"]), (naks_in, naks_out))
                (exchange,) = doc["exchanges"]
                self.assertEqual(exchange["command"], "A1")
                self.assertEqual(sorted(exchange["faults"]),
                                 sorted(k for k, n in faults.items() for _ in range(n)))
                # The summary says the same in words.
                summary = trace(doc["files"][0]).stdout
                for kind in FAULTS:
                    self.assertIn(f"{kind} {faults.get(kind, 0)}", summary)
                self.assertEqual(status != "ppOk",
                                 "exchanges that did not end in ppOk:" in summary)

    def test_an_unplugged_pad_is_the_device_gone(self):
        doc = trace_json(self.record("unplug.log", "--unplug"))
        port = doc["ports"][0]
        self.assertEqual(port["faults"]["gone"], 1)
        self.assertEqual(sum(port["faults"].values()), 1, port["faults"])
        self.assertNotEqual(doc["exchanges"][0]["status_name"], "ppOk")
        with open(doc["files"][0]) as f:
            self.assertEqual(sum(1 for line in f if line.rstrip("\n").endswith("  gone")), 1)

    def test_waits_and_several_exchanges(self):
        path = self.record("many.log", "--reply", "A1=HELLO", commands=("A1", "A1", "B2"))
        doc = trace_json(path)
        # Each run of the CLI puts the virtual pad on a pseudo-terminal of its own, which may be
        # another /dev/pts/N than the last run's (other programs take and free them): a port per
        # distinct label, and the three exchanges spread over them.
        self.assertEqual(sum(port["exchanges"] for port in doc["ports"]), 3)
        self.assertEqual(len(doc["exchanges"]), 3)
        self.assertEqual([e["command"] for e in doc["exchanges"]], ["A1", "A1", "B2"])
        for port in doc["ports"]:
            for key in ("ack_ms", "answer_ms"):
                spread = port[key]
                self.assertLessEqual(spread["median"], spread["p90"])
                self.assertLessEqual(spread["p90"], spread["max"])
        # Each exchange's duration is its end line's.
        with open(path) as f:
            ends = [int(m.group(1)) for m in re.finditer(r"  end  ppOk  (\d+) ms", f.read())]
        self.assertEqual([e["ms"] for e in doc["exchanges"]], ends)

    def test_a_rotated_file_is_read_first(self):
        path = self.record("rot.log", commands=("A1", "B2", "C3", "D4"),
                           env={"PDVKIT_TRACE_MAX": "1500"})
        self.assertTrue(os.path.exists(path + ".1"))
        doc = trace_json(path)
        self.assertEqual(doc["files"], [path + ".1", path])
        ends = 0
        for name in doc["files"]:
            with open(name) as f:
                ends += sum(1 for line in f if "  end  " in line)
        self.assertEqual(len(doc["exchanges"]), ends)
        starts = [e["start"] for e in doc["exchanges"]]
        self.assertEqual(starts, sorted(starts))
        self.assertEqual(doc["exchanges"][-1]["command"], "D4")


class Fixtures(unittest.TestCase):
    def test_sessions_merge_by_utc_offset_and_opens_are_counted(self):
        a = os.path.join(FIXTURES, "two_sessions_a.log")  # 10:00 at UTC-3: 13:00 UTC
        b = os.path.join(FIXTURES, "two_sessions_b.log")  # 12:30 at UTC: first
        doc = trace_json(a, b)
        self.assertEqual([e["command"] for e in doc["exchanges"]], ["B2", "A1"])
        ports = {p["port"]: p for p in doc["ports"]}
        self.assertEqual(list(ports), ["COM2 = /dev/ttyS1", "COM1 = /dev/ttyUSB0"])
        com1, com2 = ports["COM1 = /dev/ttyUSB0"], ports["COM2 = /dev/ttyS1"]
        self.assertEqual((com1["opens"], com1["failed_opens"]), (1, {"BUSY": 1, "PERMISSION": 1}))
        self.assertEqual((com2["opens"], com2["failed_opens"]), (1, {}))
        self.assertEqual(com1["ack_ms"], {"median": 40, "p90": 40, "max": 40})
        self.assertEqual(com1["answer_ms"], {"median": 121, "p90": 121, "max": 121})
        # The second copy went 1000 ms after the first; the ACK is timed from the last copy.
        self.assertEqual(com2["attempts"], {"2": 1})
        self.assertEqual(com2["faults"]["no_answer"], 1)
        self.assertEqual(com2["ack_ms"]["max"], 50)
        summary = trace(a, b).stdout
        self.assertIn("opens:            1, failed BUSY 1, PERMISSION 1", summary)

    def test_the_document_is_versioned_and_its_times_carry_their_offset(self):
        a = os.path.join(FIXTURES, "two_sessions_a.log")
        b = os.path.join(FIXTURES, "two_sessions_b.log")
        doc = trace_json(a, b)
        self.assertEqual(doc["format"], 2)
        # Each time as ISO 8601 in its own session's offset; the status a number and a name, as
        # `pdvkit pinpad --json` gives them.
        self.assertEqual([(e["start"], e["status"], e["status_name"]) for e in doc["exchanges"]],
                         [("2026-12-24T12:30:00.100+00:00", 0, "ppOk"),
                          ("2026-12-24T10:00:01.100-03:00", 0, "ppOk")])

    def test_an_end_line_gives_a_status_of_the_library_or_is_unreadable(self):
        head = ("2026-12-24 10:00:01.100  pid 300  COM1 = /dev/ttyUSB0  host > pad  "
                "02 41 31 03 73  STX 'A1' ETX LRC=73\n"
                "2026-12-24 10:00:01.140  pid 300  COM1 = /dev/ttyUSB0  pad > host  06  ACK\n")
        end = "2026-12-24 10:00:03.140  pid 300  COM1 = /dev/ttyUSB0  end  %s  2040 ms\n"
        cases = [
            ("ppNoAnswer", 0, 0x3009),
            ("ppNoAnswer\x1b[2J", 1, None),
            ("ppBogus", 1, None),
            ("ppok", 1, None),
        ]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "end.log")
            for status, unreadable, value in cases:
                with open(path, "w") as f:
                    f.write(head + end % status)
                doc = trace_json(path)
                self.assertEqual(doc["unreadable_lines"], unreadable, repr(status))
                (exchange,) = doc["exchanges"]
                self.assertEqual(exchange["status"], value, repr(status))
                self.assertNotIn("\x1b", trace(path).stdout, repr(status))

    def test_lines_before_their_process_s_open_take_its_offset(self):
        # A trace whose start was lost: an exchange, then the process opens again at UTC-3. Both
        # exchanges are at UTC-3, in one file read in order, or after a file of another process.
        head = "2026-12-24 10:00:0%d.%03d  pid 300  COM1 = /dev/ttyUSB0  "
        lines = [(1, 100, "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73"),
                 (1, 140, "pad > host  06  ACK"), (3, 140, "end  ppNoAnswer  2040 ms"),
                 (4, 0, "open  ok  pdvkit 0.1.0  program pos  utc -0300"),
                 (5, 100, "host > pad  02 42 32 03 73  STX 'B2' ETX LRC=73"),
                 (5, 140, "pad > host  06  ACK"), (7, 140, "end  ppNoAnswer  2040 ms")]
        other = ("2026-12-24 12:00:00.000  pid 400  COM2 = /dev/ttyS1  open  ok  pdvkit 0.1.0  "
                 "program till  utc +0000\n")
        with tempfile.TemporaryDirectory() as d:
            path, first = os.path.join(d, "late.log"), os.path.join(d, "other.log")
            with open(path, "w") as f:
                f.write("".join((head % (s, ms)) + text + "\n" for s, ms, text in lines))
            with open(first, "w") as f:
                f.write(other)
            for files in ([path], [first, path]):
                doc = trace_json(*files)
                self.assertEqual([e["start"] for e in doc["exchanges"]],
                                 ["2026-12-24T10:00:01.100-03:00",
                                  "2026-12-24T10:00:05.100-03:00"], files)

    def test_a_command_acked_and_never_answered_names_its_fault(self):
        # Both sides' lines of the commonest failure at a till: one copy, the pad's ACK, then
        # nothing until the host gives up.
        lines = ("2026-12-24 10:00:01.100  pid 300  COM1 = /dev/ttyUSB0  host > pad  "
                 "02 41 31 03 73  STX 'A1' ETX LRC=73\n"
                 "2026-12-24 10:00:01.140  pid 300  COM1 = /dev/ttyUSB0  pad > host  06  ACK\n"
                 "2026-12-24 10:00:03.140  pid 300  COM1 = /dev/ttyUSB0  end  ppNoAnswer  2040 ms\n")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "acked.log")
            with open(path, "w") as f:
                f.write(lines)
            doc = trace_json(path)
            self.assertEqual(doc["exchanges"][0]["faults"], ["no_answer_after_ack"])
            self.assertEqual(doc["ports"][0]["faults"]["no_answer_after_ack"], 1)
            self.assertEqual(doc["ports"][0]["faults"]["no_answer"], 0)
            summary = trace(path).stdout
            self.assertIn("no_answer_after_ack 1", summary)
            self.assertIn("  A1  ppNoAnswer  1 attempt  2040 ms  faults: no_answer_after_ack\n",
                          summary)

    def test_a_damaged_trace_is_counted_and_the_rest_read(self):
        with open(os.path.join(FIXTURES, "two_sessions_a.log"), "rb") as f:
            lines = f.read().split(b"\n")[:-1]
        clean = trace_json(os.path.join(FIXTURES, "two_sessions_a.log"))
        damaged = (lines[:3] + [b"\x00\xff\x1b[2J garbage \xfe" * 3] + lines[3:5] +
                   [lines[5][:40] + b"wobble  02 03", b"2026-12-24 10:00:01.300  pid 300  "
                    b"COM1 = /dev/ttyUSB0  sparkle  02"] + lines[5:] + [lines[0][:50]])
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "damaged.log")
            with open(path, "wb") as f:
                f.write(b"\n".join(damaged))  # the last line is cut, without its newline
            run = trace("--json", path)
            self.assertEqual(run.returncode, 0, run.stderr)
            doc = json.loads(run.stdout)
            self.assertEqual(doc["unreadable_lines"], 4)
            self.assertEqual(doc["unreadable"], [{"file": path, "line": n} for n in (4, 7, 8, 14)])
            self.assertEqual(doc["ports"], clean["ports"])
            self.assertEqual(doc["exchanges"], clean["exchanges"])
            self.assertIn(f"unreadable lines: 4 ({path}:4, {path}:7, {path}:8, {path}:14)",
                          trace(path).stdout)

    def test_files_that_are_not_traces_are_refused(self):
        with tempfile.TemporaryDirectory() as d:
            fifo = os.path.join(d, "fifo")
            os.mkfifo(fifo)
            for path, reason in (("/dev/zero", "is not a regular file"),
                                 (fifo, "is not a regular file"),
                                 (os.path.join(d, "none"),
                                  "cannot be read: No such file or directory")):
                started = time.monotonic()
                run = trace(path)
                self.assertLess(time.monotonic() - started, 30)
                self.assertEqual(run.returncode, 1, path)
                self.assertEqual(run.stderr, f"pdvkit trace: {path} {reason}\n", path)
                # No summary of the files that were read, nor a document.
                self.assertEqual(run.stdout, "", path)
                self.assertEqual(trace("--json", path).stdout, "", path)

    def test_a_file_that_cannot_be_read_or_written_says_why(self):
        fixture = os.path.join(FIXTURES, "two_sessions_a.log")
        cases = [
            (["/nonexistent"], "pdvkit trace: /nonexistent cannot be read: No such file or "
                               "directory\n"),
            ([fixture, "/nonexistent"], "pdvkit trace: /nonexistent cannot be read: No such file "
                                        "or directory\n"),
            (["--html", "/nonexistent/x.html", fixture],
             "pdvkit trace: cannot write /nonexistent/x.html: No such file or directory\n"),
        ]
        for args, message in cases:
            run = trace(*args)
            self.assertEqual((run.returncode, run.stderr, run.stdout), (1, message, ""), args)


class LiveTrace(unittest.TestCase):
    def test_the_packet_line_comes_before_the_answer(self):
        # At line speed an answer of 150 characters takes about 1.3 s to arrive.
        answer = "X" * 150
        process = subprocess.Popen([CLI, "pinpad", "--sim", "--paced", "--trace", "--reply",
                                    "A1=" + answer, "A1"], stdout=subprocess.PIPE, text=True)
        seen = {}
        started = time.monotonic()
        for line in process.stdout:
            now = time.monotonic() - started
            if "host > pad  02" in line:
                seen.setdefault("command", now)
            if "pad > host  02" in line:
                seen.setdefault("answer", now)
        process.wait(timeout=60)
        self.assertEqual(process.returncode, 0)
        self.assertIn("command", seen)
        self.assertIn("answer", seen)
        self.assertGreater(seen["answer"] - seen["command"], 0.5, seen)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
