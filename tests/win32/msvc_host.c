/* A host program built as a Windows C compiler of the .lib kind builds it: clang in its MSVC
 * mode compiles it, lld-link links it against the kit's pdvkit.lib (no GNU import library), and it
 * runs with the kit's DLL beside it. It has no C runtime of its own, so it declares the three
 * system calls it makes. Prints the library's version and an amount in words and checks a CPF; the
 * exit status is 0 when each is what it should be (the version is PDVKIT_EXPECTED_VERSION). */
#include <pdvkit/pdvkit.h>

__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int status);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static unsigned long text_length(const char *text) {
  unsigned long n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

static int same_text(const char *a, const char *b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

static void put_line(const char *text) {
  unsigned long written = 0;
  void *out = GetStdHandle(STD_OUTPUT_HANDLE);
  WriteFile(out, text, text_length(text), &written, 0);
  WriteFile(out, "\n", 1, &written, 0);
}

void __cdecl host_start(void) {
  const char *words = Extenso(FormatValor("1234,56"));
  int failures = 0;
  put_line(pdvkit_version());
  put_line(words);
  if (!same_text(pdvkit_version(), PDVKIT_EXPECTED_VERSION)) {
    put_line("version wrong");
    ++failures;
  }
  if (!same_text(words, "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS ")) {
    ++failures;
  }
  if (ErroCNPJCPF("123.456.789-09") != 0 || ErroCNPJCPF("123.456.789-00") != 1) {
    put_line("CPF check wrong");
    ++failures;
  }
  ExitProcess(failures == 0 ? 0 : 1);
}
