"""Calling pdvkit from Python through ctypes."""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libpdvkit.so.0")

lib.FormatValor.argtypes = [ctypes.c_char_p]
lib.FormatValor.restype = ctypes.c_char_p
lib.Extenso.argtypes = [ctypes.c_char_p]
lib.Extenso.restype = ctypes.c_char_p
lib.ErroCNPJCPF.argtypes = [ctypes.c_char_p]
lib.ErroCNPJCPF.restype = ctypes.c_int
lib.TstValor.argtypes = [ctypes.c_char_p, ctypes.c_ubyte, ctypes.c_double, ctypes.c_double]
lib.TstValor.restype = ctypes.c_int

layout = lib.FormatValor(b"1234,56")
print(layout.decode("ascii"), "->", lib.Extenso(layout).decode("ascii"))
print("CNPJ 11.222.333/0001-81:", "invalid" if lib.ErroCNPJCPF(b"11.222.333/0001-81") else "valid")
# 12,50 between 1,00 and 50,00: the bounds are in centavos.
print("12,50 accepted:", bool(lib.TstValor(b"12,50", 2, 100.0, 5000.0)))
