"""Fake system trees (sys/, dev/, proc/) for the port listing, with made-up vendors and ids.

usage: fake_tree.py usual|hostile ROOT    (ROOT is made if it is missing)

usual: two USB adapters (one without a serial number, its vendor id in upper case), a legacy
port with a UART, one without, a virtual console; stable names, a process that holds the legacy
port. hostile: names and attributes that are not UTF-8, a 300 MB attribute (sparse), a FIFO where
an attribute should be, escapes and CR in a device's strings.
"""
import os
import sys

PCI = "sys/devices/pci0000:00/0000:00:14.0"
BY_ID_A = "/dev/serial/by-id/usb-Example_Instruments_Till_Serial_Adapter_EX12345-if00-port0"
BY_PATH_A = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"
BY_ID_B = "/dev/serial/by-id/usb-Sample_Devices_Dual_Port-if01-port0"

# What the library lists of the usual tree, in its order; accessible and reason left out (they
# depend on who asks) and com left out (it depends on the environment).
USUAL = [
    {"device": "/dev/ttyS0", "driver": "serial8250"},
    {"device": "/dev/ttyUSB2", "description": "Till Serial Adapter", "by_id": BY_ID_A,
     "by_path": BY_PATH_A, "vendor_id": "f00d", "product_id": "0b0e", "serial": "EX12345",
     "manufacturer": "Example Instruments", "product": "Till Serial Adapter",
     "usb_interface": "00", "driver": "exampleserial"},
    {"device": "/dev/ttyUSB10", "description": "Dual Port", "by_id": BY_ID_B,
     "vendor_id": "cafe", "product_id": "0001", "manufacturer": "Sample Devices",
     "product": "Dual Port", "usb_interface": "01", "driver": "sampleserial"},
]


def write(root, path, data=b""):
    full = os.path.join(os.fsencode(root), os.fsencode(path))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def link(root, path, target):
    full = os.path.join(os.fsencode(root), os.fsencode(path))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    os.symlink(os.fsencode(target), full)


def usb_adapter(root, usb, interface, tty, attributes, driver):
    """A USB device at PCI/usb, its interface folder and the tty on it, with its driver."""
    for name, value in attributes.items():
        write(root, f"{PCI}/{usb}/{name}", value + b"\n" if isinstance(value, bytes)
              else value + "\n")
    folder = f"{PCI}/{usb}/{interface}"
    write(root, folder + "/bInterfaceNumber", interface[-1:].rjust(2, "0") + "\n")
    port = folder + "/" + tty
    os.makedirs(os.path.join(os.fsencode(root), b"sys/bus/usb-serial/drivers",
                             os.fsencode(driver)), exist_ok=True)
    link(root, port + "/driver", "../" * port.count("/") + "bus/usb-serial/drivers/" + driver)
    link(root, f"{port}/tty/{tty}/device", "../../../" + tty)
    link(root, "sys/class/tty/" + tty, f"../../{PCI[4:]}/{usb}/{interface}/{tty}/tty/{tty}")
    write(root, "dev/" + tty)


def usual(root):
    usb_adapter(root, "usb1/1-2", "1-2:1.0", "ttyUSB2",
                {"idVendor": "f00d", "idProduct": "0b0e", "manufacturer": "Example Instruments",
                 "product": "Till Serial Adapter", "serial": "EX12345"}, "exampleserial")
    usb_adapter(root, "usb1/1-3", "1-3:1.1", "ttyUSB10",
                {"idVendor": "CAFE", "idProduct": "0001", "manufacturer": "Sample Devices",
                 "product": "Dual Port"}, "sampleserial")
    os.makedirs(os.path.join(root, "sys/bus/platform/drivers/serial8250"))
    link(root, "sys/devices/platform/serial8250/driver", "../../../bus/platform/drivers/serial8250")
    for name, kind in [("ttyS0", "4"), ("ttyS1", "0")]:
        write(root, f"sys/devices/platform/serial8250/tty/{name}/type", kind + "\n")
        link(root, f"sys/devices/platform/serial8250/tty/{name}/device", "../../../serial8250")
        link(root, "sys/class/tty/" + name, "../../devices/platform/serial8250/tty/" + name)
        write(root, "dev/" + name)
    write(root, "sys/devices/virtual/tty/tty1/dev", "4:1\n")
    link(root, "sys/class/tty/tty1", "../../devices/virtual/tty/tty1")
    write(root, "dev/tty1")
    for name in ["ttyUSB2", "ttyUSB10", "ttyS0", "ttyS1", "tty1"]:
        os.chmod(os.path.join(root, "dev", name), 0o660)
    link(root, BY_ID_A[1:], "../../ttyUSB2")
    link(root, BY_PATH_A[1:], "../../ttyUSB2")
    link(root, BY_ID_B[1:], "../../ttyUSB10")
    # Process 4242 holds the legacy port open; 4243 only its terminal.
    link(root, "proc/4242/fd/3", "/dev/ttyS0")
    link(root, "proc/4243/fd/0", "/dev/pts/0")
    link(root, "proc/self", "4243")


# The hostile tree's adapter: its strings as the device sent them.
HOSTILE_PRODUCT = b"Pad \xc3\x28 \xff\x1b[2J\x1b]0;owned\x07\rfake"
HOSTILE_MANUFACTURER_START = b"M" * 5000  # the start of a 300 MB attribute
HOSTILE_TTY = b"ttyUSB\xff7"


def hostile(root):
    usb_adapter(root, "usb1/1-4", "1-4:1.0", os.fsdecode(HOSTILE_TTY),
                {"idVendor": "f00d", "idProduct": "zz\xe9!", "product": HOSTILE_PRODUCT},
                "exampleserial")
    folder = os.path.join(os.fsencode(root), os.fsencode(PCI + "/usb1/1-4"))
    with open(os.path.join(folder, b"manufacturer"), "wb") as f:
        f.write(HOSTILE_MANUFACTURER_START)
        f.truncate(300 * 1024 * 1024)  # sparse: no disk space behind it
    os.mkfifo(os.path.join(folder, b"serial"))  # nothing ever writes to it
    link(root, b"dev/serial/by-id/usb-\xe9\xff", b"../../" + HOSTILE_TTY)


if __name__ == "__main__":
    kind, target = sys.argv[1], sys.argv[2]
    os.makedirs(target, exist_ok=True)
    {"usual": usual, "hostile": hostile}[kind](target)
