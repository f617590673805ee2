/* Calling pdvkit from C: an amount in words, a taxpayer number, a hex conversion. */
#include <stdio.h>
#include <string.h>

#include <pdvkit/pdvkit.h>

int main(void) {
  const char *layout = FormatValor("1234,56"); /* "000.000.000.001.234,56" */
  char words[256];
  char edited[16];
  unsigned char bytes[2];

  /* Extenso and FormatValor return buffers of the library's: copy before the next call. */
  strncpy(words, Extenso(layout), sizeof words - 1);
  words[sizeof words - 1] = '\0';
  printf("%s -> %s\n", layout, words);

  printf("CPF 123.456.789-09 is %s\n", ErroCNPJCPF("123.456.789-09") ? "invalid" : "valid");

  if (EditValor(edited, "12,5", 13, 2)) printf("12,5 edits to %s\n", edited);

  ASC2Bin(bytes, "1F2E", 4);
  printf("1F2E packs to %02X %02X\n", bytes[0], bytes[1]);
  return 0;
}
