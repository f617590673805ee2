/* A host program built outside the pdvkit tree against an installed (or exported) pdvkit.
 * usage: consumer VERSION [PORT]
 * Checks that the loaded library is VERSION, prints an amount in words and, with PORT, makes one
 * exchange with the pad on that port through a handle. Exit status 0 only when all went as
 * expected. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <pdvkit/pdvkit.h>

int main(int argc, char **argv) {
  const char *version = pdvkit_version();
  char answer[255];
  uint8_t length = 0;
  uint16_t status;
  pdvkit_pad *pad;

  if (argc < 2) {
    fprintf(stderr, "usage: consumer VERSION [PORT]\n");
    return 2;
  }
  printf("version %s\n", version);
  if (strcmp(version, argv[1]) != 0) {
    fprintf(stderr, "consumer: the library is %s, expected %s\n", version, argv[1]);
    return 1;
  }
  printf("%s\n", Extenso(FormatValor("1234,56")));
  if (argc < 3) return 0;

  pad = pdvkit_pad_open(atoi(argv[2]));
  if (pad == NULL) {
    fprintf(stderr, "consumer: the pad on port %s did not open\n", argv[2]);
    return 1;
  }
  status = pdvkit_pad_command(pad, "A1", answer, 2000, &length);
  pdvkit_pad_close(pad);
  printf("pad status=0x%04X length=%u answer=%s\n", (unsigned)status, (unsigned)length,
         status == PDVKIT_PP_OK ? answer : "");
  return status == PDVKIT_PP_OK ? 0 : 1;
}
