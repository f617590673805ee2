"""The bash completion of both tools, run by bash as it completes a line: the words so far in
COMP_WORDS, the completion function called, COMPREPLY read back.

usage: completion_test.py PDVKIT_CLI PINPAD_SIM COMPLETION_DIR
"""
import importlib
import os
import subprocess
import sys
import tempfile
import unittest

CLI, PINPAD_SIM, COMPLETIONS = sys.argv[1], sys.argv[2], sys.argv[3]
HERE = os.path.dirname(os.path.abspath(__file__))


def load_fake_tree():
    """The fake system trees of the ports tests, so that `ports` lists known devices."""
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "ports"))
    try:
        return importlib.import_module("fake_tree")
    finally:
        sys.path.pop(0)


def complete(script, function, words, env=None):
    """COMPREPLY for completing the last of `words` (the first is the tool's path)."""
    program = ('source "$1"; fn=$2; COMP_CWORD=$3; shift 3; COMP_WORDS=("$@"); "$fn"; '
               'printf "%s\\n" "${COMPREPLY[@]}"')
    done = subprocess.run(
        ["bash", "--norc", "--noprofile", "-c", program, "bash",
         os.path.join(COMPLETIONS, script), function, str(len(words) - 1)] + words,
        capture_output=True, text=True, timeout=60, env=env)
    if done.returncode != 0 or done.stderr:
        raise AssertionError(f"completing {words}: {done.returncode} {done.stderr}")
    return [line for line in done.stdout.splitlines() if line]


def pdvkit(*words, env=None):
    return complete("pdvkit", "_pdvkit", [CLI] + list(words), env)


def pinpad_sim(*words):
    return complete("pinpad-sim", "_pinpad_sim", [PINPAD_SIM] + list(words))


class Pdvkit(unittest.TestCase):
    def test_cases(self):
        cases = [
            (("pi",), ["pinpad"]),
            (("po",), ["ports"]),
            (("tr",), ["trace"]),
            (("trace", "--ht"), ["--html"]),
            (("hel",), ["help"]),
            (("help", "va"), ["valor"]),
            (("--ver",), ["--version"]),
            (("pinpad", "--js"), ["--json"]),
            (("pinpad", "--se"), ["--session"]),
            (("pinpad", "--sim", "--na"), ["--nak"]),  # the virtual pad's options too
            (("valor", "12,5", "--dec"), ["--decimals"]),
            (("hex", "e"), ["encode"]),
            (("bcd", ""), ["pack", "unpack"]),
            (("pinpad", "--port", ""), []),  # a number of the user's
            (("extenso", "1,00", "x"), []),
        ]
        for words, expected in cases:
            self.assertEqual(sorted(pdvkit(*words)), expected, words)

    def test_every_command(self):
        listed = subprocess.run([CLI, "--help"], capture_output=True, text=True).stdout
        commands = listed.split("Commands:\n", 1)[1].split("\n\n", 1)[0].split("\n")
        names = sorted(line.split()[0] for line in commands)
        self.assertIn("pinpad", names)
        self.assertEqual(sorted(pdvkit("")), sorted(names + ["help"]))

    def test_device_names_that_ports_lists(self):
        fake_tree = load_fake_tree()
        with tempfile.TemporaryDirectory() as root:
            fake_tree.usual(root)
            env = dict(os.environ, PDVKIT_PORTS_ROOT=root)
            for words, expected in [
                    (("pinpad", "--device", "/dev/ttyUSB1"), ["/dev/ttyUSB10"]),
                    (("pinpad", "--device", "/dev/serial/by-id/usb-E"), [fake_tree.BY_ID_A]),
                    (("pinpad", "--device", "=", "/dev/ttyUSB2"), ["/dev/ttyUSB2"]),
            ]:
                self.assertEqual(pdvkit(*words, env=env), expected, words)
            self.assertIn("/dev/ttyS0", pdvkit("pinpad", "--device", "", env=env))


class PinpadSim(unittest.TestCase):
    def test_cases(self):
        self.assertEqual(pinpad_sim("--ver"), ["--version"])
        self.assertEqual(sorted(pinpad_sim("--re")), ["--replay", "--replies", "--reply"])
        self.assertIn("--unplug", pinpad_sim("--"))
        self.assertEqual(pinpad_sim("--port", ""), [])
        # After the options, the program to run.
        self.assertIn("printenv", pinpad_sim("--trace", "--", "printen"))
        self.assertIn("printenv", pinpad_sim("--port", "3", "printen"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
