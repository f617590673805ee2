"""`pdvkit ports` against the fake trees of fake_tree.py (PDVKIT_PORTS_ROOT), an empty one, and
this machine's own.

usage: ports_test.py PDVKIT_CLI
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fake_tree  # noqa: E402  (beside this file)

CLI = sys.argv[1]
KEYS = ["device", "com", "description", "by_id", "by_path", "driver", "vendor_id", "product_id",
        "manufacturer", "product", "serial", "usb_interface", "accessible", "reason", "busy"]


def as_json_object(port, busy):
    """The CLI's object for a port of fake_tree.USUAL: every key, null where the port has none."""
    entry = {key: port.get(key) for key in KEYS}
    entry.update(accessible=True, busy=busy)
    return entry


def ports(root, *args, prefix=(), env=None, text=True):
    given = env or {}
    # The environment's own PDVKIT_COM<n> would change the COM numbers: only the test's count.
    env = {name: value for name, value in os.environ.items() if not name.startswith("PDVKIT_COM")}
    env.update(given)
    if root is None:
        env.pop("PDVKIT_PORTS_ROOT", None)
    else:
        env["PDVKIT_PORTS_ROOT"] = root
    run = subprocess.run(list(prefix) + [CLI, "ports"] + list(args), capture_output=True,
                         text=text, env=env, timeout=60)
    return run


class Ports(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        os.chmod(self.root, 0o755)

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_json_of_the_fake_tree(self):
        fake_tree.usual(self.root)
        run = ports(self.root, "--json", env={"PDVKIT_COM4": "/dev/ttyUSB10"})
        self.assertEqual(run.returncode, 0, run.stderr)
        listing = json.loads(run.stdout)
        for entry in listing:
            self.assertEqual(list(entry), KEYS)
        expected = [as_json_object(port, busy) for port, busy in
                    zip(fake_tree.USUAL, [True, False, False])]
        expected[0]["com"], expected[2]["com"] = 1, 4
        self.assertEqual(listing, expected)

    def test_names_of_the_fake_tree(self):
        fake_tree.usual(self.root)
        run = ports(self.root, "--names")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.splitlines(), [
            "/dev/ttyS0", "/dev/ttyUSB2", fake_tree.BY_ID_A, "/dev/ttyUSB10", fake_tree.BY_ID_B])
        self.assertEqual(ports(self.root, "--names", "--json").returncode, 2)
        empty = tempfile.mkdtemp()
        try:
            self.assertEqual(ports(empty, "--names").stdout, "")
        finally:
            shutil.rmtree(empty)

    def test_plain_form_of_the_fake_tree(self):
        fake_tree.usual(self.root)
        run = ports(self.root)
        self.assertEqual(run.returncode, 0)
        self.assertIn("/dev/ttyUSB2  exampleserial  USB f00d:0b0e  Example Instruments  "
                      "Till Serial Adapter  serial EX12345  interface 00\n", run.stdout)
        self.assertIn("    by-id:   " + fake_tree.BY_ID_A + "\n", run.stdout)
        self.assertIn("    by-path: " + fake_tree.BY_PATH_A + "\n", run.stdout)
        self.assertIn("/dev/ttyS0  COM1  serial8250\n", run.stdout)
        self.assertIn("    in use:  yes, by another program", run.stdout)
        self.assertNotIn("ttyS1", run.stdout)
        self.assertNotIn("tty1", run.stdout)

    def test_hostile_strings_stay_valid_json_and_print_escaped(self):
        fake_tree.hostile(self.root)
        run = ports(self.root, "--json", text=False)
        self.assertEqual(run.returncode, 0, run.stderr)
        listing = json.loads(run.stdout.decode("utf-8"))  # strict: any stray byte fails
        self.assertEqual(len(listing), 1)
        self.assertEqual(listing[0]["product"],
                         fake_tree.HOSTILE_PRODUCT.decode("utf-8", errors="replace"))
        self.assertEqual(listing[0]["device"], "/dev/ttyUSB\ufffd7")
        run = ports(self.root, text=False)
        self.assertEqual(run.returncode, 0, run.stderr)
        shown = run.stdout.decode("utf-8")
        # Nothing of the device's reaches the terminal as a control character, escapes and CR
        # included; each shows as its code.
        self.assertEqual([c for c in shown if ord(c) < 0x20 and c != "\n"], [])
        self.assertIn("Pad \ufffd( \ufffd\\x1B[2J\\x1B]0;owned\\x07\\x0Dfake", shown)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root and setpriv to ask as a user outside the group")
    def test_a_user_outside_the_group(self):
        fake_tree.usual(self.root)
        for name in ["ttyUSB2", "ttyUSB10", "ttyS0"]:
            os.chown(os.path.join(self.root, "dev", name), 0, 20)
        group = subprocess.run(["getent", "group", "20"], capture_output=True,
                               text=True).stdout.split(":")[0]
        run = ports(self.root, "--json",
                    prefix=("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"))
        listing = json.loads(run.stdout)
        self.assertEqual([p["accessible"] for p in listing], [False] * 3)
        for entry in listing:
            self.assertIn("group %s" % group, entry["reason"])

    def test_no_ports(self):
        run = ports(self.root, "--json")
        self.assertEqual((run.returncode, run.stdout), (0, "[]\n"))
        run = ports(self.root)
        self.assertEqual((run.returncode, run.stdout), (0, "no serial ports found\n"))

    def test_this_machine(self):
        run = ports(None, "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        listing = json.loads(run.stdout)
        self.assertIsInstance(listing, list)
        for entry in listing:
            self.assertEqual(list(entry), KEYS)
            self.assertTrue(entry["device"].startswith("/dev/tty"), entry)
        self.assertEqual(ports(None).returncode, 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
