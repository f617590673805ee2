#!/usr/bin/env python3
"""pdvkit.exe ports --json under Wine: valid JSON that lists a port the registry names.

Usage: ports_json_test.py --exe PDVKIT_EXE --wine-run WINE_RUN --prefix DIR [--wine-arch ARCH]

Windows names its serial ports in HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM, one value a port. The test
adds one for COM7 and, in the same cmd.exe (the HARDWARE key lives only as long as the Wine
server), runs the exe: its output must be a JSON array with an object for COM7, with every key of
the list. The value is removed afterwards.
"""
import json
import subprocess
import sys

import exe_under_wine

KEY = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"
VALUE = r"\Device\PdvkitTest7"
KEYS = {"device", "com", "description", "by_id", "by_path", "driver", "vendor_id", "product_id",
        "manufacturer", "product", "serial", "usb_interface", "accessible", "reason", "busy"}


def main():
    args = exe_under_wine.arguments()
    wine, exe = args.wine, args.windows_exe
    # No blank inside a word, and no quote: cmd.exe takes the line as Wine passes it.
    line = (f"reg add {KEY} /v {VALUE} /t REG_SZ /d COM7 /f >nul & {exe} ports --json & "
            f"reg delete {KEY} /v {VALUE} /f >nul")
    done = subprocess.run([*wine, "cmd.exe", "/c", line], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    text = done.stdout.decode("utf-8")
    try:
        ports = json.loads(text)
    except ValueError as error:
        print(f"FAIL not JSON ({error}): {text!r}\n{done.stderr.decode('utf-8', 'replace')}")
        return 1
    print(json.dumps(ports, indent=1))
    if not isinstance(ports, list) or not all(isinstance(p, dict) for p in ports):
        print("FAIL not an array of objects")
        return 1
    com7 = [p for p in ports if p.get("device") == "COM7"]
    if len(com7) != 1:
        print("FAIL COM7 is not listed once")
        return 1
    missing = KEYS - set(com7[0])
    if missing:
        print(f"FAIL COM7 lacks the keys {sorted(missing)}")
        return 1
    if com7[0]["com"] != 7:
        print(f"FAIL COM7's com is {com7[0]['com']!r}")
        return 1
    print("ok   COM7 listed from the registry, with every key")
    return 0


if __name__ == "__main__":
    sys.exit(main())
