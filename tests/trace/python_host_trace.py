"""A Python program that loads the library with ctypes and PDVKIT_TRACE set leaves a trace of
its exchange, with the card number in the pad's answer masked in the text and in the hex.

usage: python_host_trace.py LIBPDVKIT PINPAD_SIM
"""
import ctypes
import os
import subprocess
import sys
import tempfile
import unittest

LIBRARY, PINPAD_SIM = sys.argv[1], sys.argv[2]
PAN = "4111111111111111"


class PythonHostTrace(unittest.TestCase):
    def test_answer_with_a_card_number_is_masked(self):
        pad = subprocess.Popen([PINPAD_SIM, "--reply", "C1=" + PAN + "=2512101"],
                               stdout=subprocess.PIPE, text=True)
        try:
            device = pad.stdout.readline().strip()
            with tempfile.TemporaryDirectory() as folder:
                trace = os.path.join(folder, "till.log")
                os.environ["PDVKIT_COM3"] = device
                os.environ["PDVKIT_TRACE"] = trace
                lib = ctypes.CDLL(LIBRARY)
                lib.VerifoneOpen.restype = ctypes.c_void_p
                lib.VerifoneOpen.argtypes = [ctypes.c_int32]
                lib.VerifoneComando.restype = ctypes.c_uint16
                lib.VerifoneComando.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint32,
                                                ctypes.POINTER(ctypes.c_uint8)]
                self.assertTrue(lib.VerifoneOpen(3))
                answer = ctypes.create_string_buffer(256)
                length = ctypes.c_uint8(0)
                status = lib.VerifoneComando(b"C1", answer, 2000, ctypes.byref(length))
                lib.VerifoneClose()
                self.assertEqual(status, 0)
                # The host itself gets the answer whole.
                self.assertEqual(answer.value.decode(), PAN + "=2512101")

                self.assertEqual(os.stat(trace).st_mode & 0o777, 0o600)
                with open(trace) as f:
                    text = f.read()
                self.assertIn("pid %d  COM3 = %s  host > pad  02 43 31 03 71" % (os.getpid(), device),
                              text)
                self.assertIn("STX '411111******1111=*******' ETX", text)
                self.assertIn("34 31 31 31 31 31 2a 2a 2a 2a 2a 2a 31 31 31 31 3d 2a", text)
                self.assertNotIn(PAN, text)
                self.assertNotIn(" ".join("%02x" % ord(c) for c in PAN[:10]), text)
                self.assertIn("end  ppOk  ", text)
        finally:
            pad.terminate()
            pad.wait()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
