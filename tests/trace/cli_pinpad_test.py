"""`pdvkit pinpad` as a person at a till uses it: the first line names the pad, a port that does
not open says why on one line, and --trace shows the traffic of any pad through the library's
trace.

usage: cli_pinpad_test.py PDVKIT_CLI PINPAD_SIM
"""
import os
import shutil
import socket
import signal
import subprocess
import sys
import tempfile
import unittest

CLI, PINPAD_SIM = sys.argv[1], sys.argv[2]


def cli(*args, env=None, prefix=()):
    return subprocess.run(list(prefix) + [CLI, "pinpad"] + list(args), capture_output=True,
                          text=True, timeout=60, env=env)


class PadServer:
    """pinpad-sim serving on a pty of its own, as a pad that is not the CLI's virtual one."""

    def __enter__(self):
        self.process = subprocess.Popen([PINPAD_SIM], stdout=subprocess.PIPE, text=True)
        self.device = self.process.stdout.readline().strip()
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


class FirstLine(unittest.TestCase):
    def test_names_the_pad(self):
        with PadServer() as pad:
            env = dict(os.environ, PDVKIT_COM1=pad.device)
            cases = [
                (("--sim",), "pad: virtual PIN pad"),
                (("--port", "1"), "pad: COM1 = " + pad.device),
                (("--device", pad.device), "pad: " + pad.device),
            ]
            for args, first in cases:
                run = cli(*args, "A1", env=env)
                self.assertEqual(run.stdout.splitlines()[0], first, args)
                self.assertIn("status: ppOk", run.stdout, args)

    def test_no_pad_named_is_bad_usage(self):
        # No virtual pad unasked: a till's script that forgot --port must not see ppOk.
        run = cli("A1")
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.stdout, "")
        self.assertEqual(run.stderr, "pdvkit pinpad: give the pad: --port N, --device NAME or "
                                     "--sim (the virtual pad)\n")

    def test_default_port_device(self):
        env = dict(os.environ)
        env.pop("PDVKIT_COM9", None)
        run = cli("--port", "9", "--timeout", "0", "A1", env=env)
        self.assertEqual(run.stdout.splitlines()[0], "pad: COM9 = /dev/ttyS8")


class CannotOpen(unittest.TestCase):
    def check(self, run, message):
        self.assertEqual(run.returncode, 3)  # the port did not open
        self.assertEqual(run.stderr.splitlines(), [message])
        self.assertNotIn("status:", run.stdout)

    def test_missing_device(self):
        self.check(cli("--device", "/dev/ttyNOPE7", "A1"),
                   "pdvkit pinpad: cannot open /dev/ttyNOPE7: no such device (ENOENT): is the "
                   "pad plugged in, and is this its name? (pdvkit ports lists the serial ports)")

    def test_nothing_listens_at_a_device_server(self):
        # A pad behind a device server is not in the port list, so the hint does not send the
        # reader there. A port of a socket just closed: nothing listens on it.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.check(cli("--device", f"tcp://127.0.0.1:{port}", "A1"),
                   f"pdvkit pinpad: cannot open tcp://127.0.0.1:{port}: no such device "
                   f"(ECONNREFUSED): nothing listens on port {port} of 127.0.0.1")

    def test_not_a_terminal(self):
        self.check(cli("--device", "/dev/null", "A1"),
                   "pdvkit pinpad: cannot open /dev/null: not a serial device (ENOTTY): it is a "
                   "device that is not a terminal")

    def test_port_without_device(self):
        env = dict(os.environ)
        env.pop("PDVKIT_COM0", None)
        self.check(cli("--port", "0", "A1", env=env),
                   "pdvkit pinpad: cannot open COM0: no such device: set PDVKIT_COM0 to its "
                   "device (pdvkit ports lists the serial ports)")

    @unittest.skipUnless(shutil.which("flock"), "needs flock(1) to hold the device")
    def test_held_device_is_in_use(self):
        # Another program holds the tty's lock, as a second program using the library does: the
        # CLI says it is in use, not that it refused the line settings.
        with PadServer() as pad:
            holder = subprocess.Popen(["flock", "--nonblock", pad.device, "sh", "-c",
                                       "echo held; exec sleep 30"], stdout=subprocess.PIPE,
                                      text=True, start_new_session=True)
            try:
                self.assertEqual(holder.stdout.readline().strip(), "held")
                self.check(cli("--device", pad.device, "A1"),
                           "pdvkit pinpad: cannot open %s: in use by another program or by this "
                           "one (EBUSY): another open of it through this library holds its lock "
                           "(pdvkit ports shows the ports in use)" % pad.device)
            finally:
                os.killpg(holder.pid, signal.SIGTERM)
                holder.wait()
                holder.stdout.close()

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root and setpriv to run as a user outside the group")
    def test_permission_names_the_group(self):
        # The tty of a pad server, made root:dialout 0660 and then 0600: the first is opened by
        # the group, the second only by its owner, and the message says so.
        group = subprocess.run(["getent", "group", "20"], capture_output=True,
                               text=True).stdout.split(":")[0]
        with PadServer() as pad:
            for mode, why in ((0o660, "it belongs to group %s (mode 0660) and user nobody is "
                                      "not in it: add the user to %s, then log out and in "
                                      "again" % (group, group)),
                              (0o600, "only its owner root may open it (mode 0600)")):
                os.chown(pad.device, 0, 20)  # group dialout on Debian
                os.chmod(pad.device, mode)
                run = cli("--device", pad.device, "A1",
                          prefix=("setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups"))
                self.check(run, "pdvkit pinpad: cannot open %s: permission denied (EACCES): %s"
                                % (pad.device, why))


class Trace(unittest.TestCase):
    def test_device_traffic_through_the_library(self):
        with PadServer() as pad:
            run = cli("--device", pad.device, "--trace", "A1")
        lines = run.stdout.splitlines()
        self.assertEqual(lines[0], "pad: " + pad.device)
        traffic = [line.split("  ", 3)[-1] for line in lines[1:] if "  pid " in line]
        # The session begins with the note of its masking rule.
        self.assertEqual(traffic[0], "note  card data masked under rule 3")
        self.assertRegex(traffic[1], r"^open  ok  pdvkit [0-9.]+  program pdvkit  utc [+-]\d{4}$")
        self.assertEqual(traffic[-1], "close")
        traffic = traffic[2:-1]
        self.assertEqual(traffic[:4], [
            "host > pad  02 41 31 03 73  STX 'A1' ETX LRC=73",
            "pad > host  06  ACK",
            "pad > host  02 4f 4b 03 07  STX 'OK' ETX LRC=07",
            "host > pad  06  ACK",
        ])
        self.assertEqual(len(traffic), 5, traffic)
        self.assertRegex(traffic[4], r"^end  ppOk  \d+ ms$")
        self.assertIn("  %s  note  " % pad.device, lines[1])
        self.assertEqual(lines[-3:], ["status: ppOk (0x0000)", "answer: OK", "length: 2"])

    def test_trace_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "pad.log")
            run = cli("--sim", "--nak", "1", "--trace-file", path, "A1")
            self.assertNotIn("host > pad", run.stdout)
            with open(path) as f:
                self.assertEqual(f.read().count("pad > host  15  NAK"), 1)
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)

    def test_a_trace_file_the_library_would_refuse(self):
        # Each refused at once on one line, with the reason, before any pad is spoken to: a FIFO
        # without a reader must not hold the open, and a link must not lead the trace elsewhere.
        with tempfile.TemporaryDirectory() as folder:
            target = os.path.join(folder, "chosen.log")
            with open(target, "w") as f:
                f.write("kept\n")
            os.chmod(target, 0o600)
            fifo = os.path.join(folder, "pad.fifo")
            os.mkfifo(fifo)
            link = os.path.join(folder, "pad.log")
            os.symlink(target, link)
            cases = [
                (folder, "is not a plain file"),
                (fifo, "is not a plain file"),
                (link, "is a link, or a file with a second name"),
            ]
            for path, reason in cases:
                run = subprocess.run([CLI, "pinpad", "--sim", "--trace-file", path, "A1"],
                                     capture_output=True, text=True, timeout=10)
                self.assertEqual(run.returncode, 2, path)
                self.assertEqual(run.stderr.splitlines(),
                                 ["pdvkit pinpad: cannot write the trace to %s: %s" % (path, reason)])
                self.assertNotIn("status:", run.stdout, path)
            with open(target) as f:
                self.assertEqual(f.read(), "kept\n")


class ExitStatus(unittest.TestCase):
    def test_one_table(self):
        # 0 every exchange ppOk, 1 another status, 2 bad usage, 3 the port did not open.
        cases = [
            (("--sim", "A1"), 0),
            (("--sim", "--nak", "5", "A1"), 1),
            (("--sim", "--reply", "A1", "--timeout", "300", "A1"), 1),
            (("--sim", "--timeout", "x", "A1"), 2),
            (("A1",), 2),
            (("--device", "/dev/ttyNOPE7", "A1"), 3),
        ]
        for args, status in cases:
            self.assertEqual(cli(*args).returncode, status, args)
        usage = subprocess.run([CLI, "pinpad", "--help"], capture_output=True, text=True).stdout
        self.assertIn("Exit status:\n  0    every exchange ended in ppOk\n"
                      "  1    an exchange ended in another status\n  2    bad usage\n"
                      "  3    the port did not open\n"
                      "  129  the terminal closed (SIGHUP): the command was cancelled, the run ended\n"
                      "  130  Ctrl-C (SIGINT): the command was cancelled, the run ended\n"
                      "  143  SIGTERM: the command was cancelled, the run ended\n"
                      "  128+N  the run was ended by signal N\n",
                      usage)


class Hint(unittest.TestCase):
    def test_a_failure_gets_the_hint_of_what_the_line_showed(self):
        # The virtual pad's fault, then the last line on standard error.
        cases = [
            (("--silent", "5"), "no ACK to 5 copies: wrong port, pad off, or the cable"),
            (("--reply", "A1", "--timeout", "1500"),
             "the pad ACKed A1 and sent no answer in 1.5 s: it may not know the command, or it "
             "waits for the customer (--timeout)"),
            (("--nak", "5"),
             "the pad NAKed every copy: the line settings (1200 baud, 7E1) or a damaged line"),
            (("--bad-check", "5"), "answers with a bad check character: noise on the line, or "
                                   "a wrong data or parity setting"),
            (("--unplug",), "the device has gone: is the adapter plugged in?"),
        ]
        for args, hint in cases:
            for json_option in ((), ("--json",)):
                run = cli("--sim", *json_option, *args, "A1")
                self.assertEqual(run.returncode, 1, args)
                self.assertEqual(run.stderr.splitlines()[-1], "pdvkit pinpad: " + hint, args)

    def test_none_after_success_or_with_quiet(self):
        for args in (("--sim", "--nak", "2", "A1"), ("--sim", "--quiet", "--silent", "5", "A1")):
            run = cli(*args)
            self.assertEqual(run.stderr, "", args)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
