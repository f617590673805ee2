// Feeds arbitrary texts, of any length, to the CPF and CNPJ routines. Each text sits in a heap
// buffer of exactly its length and terminator, so a read past the terminator shows in ASan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pdvkit/taxpayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *text = static_cast<char *>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = '\0';

  int cpf = chk_cpf(text);
  int cgc = chk_cgc(text);
  int either = ErroCNPJCPF(text);
  int alfa = ErroCNPJCPFAlfa(text);
  if ((cpf | cgc | either | alfa) & ~1) std::abort();

  // Without letters both forms keep the same digits and must agree.
  bool letters = false;
  for (const char *p = text; *p != '\0'; ++p) {
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) letters = true;
  }
  if (!letters && either != alfa) std::abort();

  std::free(text);
  return 0;
}
