"""`pdvkit ports` against a fake sysfs tree (PDVKIT_PORTS_ROOT, made-up vendors and ids), an
empty one, and this machine's own.

usage: ports_test.py PDVKIT_CLI
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI = sys.argv[1]
KEYS = ["device", "by_id", "driver", "vendor_id", "product_id", "manufacturer", "product",
        "serial", "accessible", "reason", "busy"]
USB = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"


def write(root, path, text=""):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


def link(root, path, target):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    os.symlink(target, full)


def fake_tree(root):
    """A USB adapter, a legacy port with a UART, one without, a virtual console."""
    for name, value in [("idVendor", "f00d"), ("idProduct", "0b0e"),
                        ("manufacturer", "Example Instruments"),
                        ("product", "Till Serial Adapter"), ("serial", "EX12345")]:
        write(root, USB + "/" + name, value + "\n")
    port = USB + "/1-2:1.0/ttyUSB0"
    os.makedirs(os.path.join(root, "sys/bus/usb-serial/drivers/exampleserial"))
    link(root, port + "/driver", "../../../../../../../bus/usb-serial/drivers/exampleserial")
    link(root, port + "/tty/ttyUSB0/device", "../../../ttyUSB0")
    link(root, "sys/class/tty/ttyUSB0", "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/"
                                         "1-2:1.0/ttyUSB0/tty/ttyUSB0")
    os.makedirs(os.path.join(root, "sys/bus/platform/drivers/serial8250"))
    link(root, "sys/devices/platform/serial8250/driver", "../../../bus/platform/drivers/serial8250")
    for name, kind in [("ttyS0", "4"), ("ttyS1", "0")]:
        write(root, "sys/devices/platform/serial8250/tty/%s/type" % name, kind + "\n")
        link(root, "sys/devices/platform/serial8250/tty/%s/device" % name, "../../../serial8250")
        link(root, "sys/class/tty/" + name, "../../devices/platform/serial8250/tty/" + name)
    write(root, "sys/devices/virtual/tty/tty1/dev", "4:1\n")
    link(root, "sys/class/tty/tty1", "../../devices/virtual/tty/tty1")
    for name in ["ttyUSB0", "ttyS0", "ttyS1", "tty1"]:
        write(root, "dev/" + name)
        os.chown(os.path.join(root, "dev", name), 0, 20)
        os.chmod(os.path.join(root, "dev", name), 0o660)
    link(root, "dev/serial/by-id/usb-Example_Instruments_Till_Serial_Adapter_EX12345-if00-port0",
         "../../ttyUSB0")
    # Process 4242 holds the legacy port open; 4243 only its terminal.
    link(root, "proc/4242/fd/3", "/dev/ttyS0")
    link(root, "proc/4243/fd/0", "/dev/pts/0")
    link(root, "proc/self", "4243")


def ports(root, *args, prefix=()):
    env = dict(os.environ)
    if root is None:
        env.pop("PDVKIT_PORTS_ROOT", None)
    else:
        env["PDVKIT_PORTS_ROOT"] = root
    run = subprocess.run(list(prefix) + [CLI, "ports"] + list(args), capture_output=True,
                         text=True, env=env, timeout=60)
    return run


class Ports(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        os.chmod(self.root, 0o755)

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_json_of_the_fake_tree(self):
        fake_tree(self.root)
        run = ports(self.root, "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        listing = json.loads(run.stdout)
        for entry in listing:
            self.assertEqual(list(entry), KEYS)
        if os.geteuid() != 0:  # what another user may open depends on its groups
            for entry in listing:
                entry["accessible"], entry["reason"] = True, None
        self.assertEqual(listing, [
            {"device": "/dev/ttyS0", "by_id": None, "driver": "serial8250", "vendor_id": None,
             "product_id": None, "manufacturer": None, "product": None, "serial": None,
             "accessible": True, "reason": None, "busy": True},
            {"device": "/dev/ttyUSB0",
             "by_id": "/dev/serial/by-id/usb-Example_Instruments_Till_Serial_Adapter_EX12345-"
                      "if00-port0",
             "driver": "exampleserial", "vendor_id": "f00d", "product_id": "0b0e",
             "manufacturer": "Example Instruments", "product": "Till Serial Adapter",
             "serial": "EX12345", "accessible": True, "reason": None, "busy": False},
        ])

    def test_names_of_the_fake_tree(self):
        fake_tree(self.root)
        run = ports(self.root, "--names")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.splitlines(), [
            "/dev/ttyS0", "/dev/ttyUSB0",
            "/dev/serial/by-id/usb-Example_Instruments_Till_Serial_Adapter_EX12345-if00-port0"])
        self.assertEqual(ports(self.root, "--names", "--json").returncode, 2)
        empty = tempfile.mkdtemp()
        try:
            self.assertEqual(ports(empty, "--names").stdout, "")
        finally:
            shutil.rmtree(empty)

    def test_plain_form_of_the_fake_tree(self):
        fake_tree(self.root)
        run = ports(self.root)
        self.assertEqual(run.returncode, 0)
        self.assertIn("/dev/ttyUSB0  exampleserial  USB f00d:0b0e  Example Instruments  "
                      "Till Serial Adapter  serial EX12345\n", run.stdout)
        self.assertIn("    by-id:  /dev/serial/by-id/usb-Example_Instruments", run.stdout)
        self.assertIn("/dev/ttyS0  serial8250\n", run.stdout)
        self.assertIn("    in use: yes, by another program", run.stdout)
        self.assertNotIn("ttyS1", run.stdout)
        self.assertNotIn("tty1", run.stdout)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root and setpriv to ask as a user outside the group")
    def test_a_user_outside_the_group(self):
        fake_tree(self.root)
        group = subprocess.run(["getent", "group", "20"], capture_output=True,
                               text=True).stdout.split(":")[0]
        run = ports(self.root, "--json",
                    prefix=("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"))
        listing = json.loads(run.stdout)
        self.assertEqual([(p["accessible"], p["reason"]) for p in listing],
                         [(False, "not in the %s group" % group)] * 2)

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
