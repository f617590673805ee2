/* Opens the pad on the device its argument names and prints why it did not open, as "REASON
 * ERRNO MESSAGE" on one line; run by the tests as a user other than the one that built it. */
#include <stdio.h>

#include "pdvkit/pad_handle.h"

int main(int argc, char **argv) {
  char message[PDVKIT_OPEN_MESSAGE_MAX];
  pdvkit_pad *pad;
  if (argc != 2) return 2;
  pad = pdvkit_pad_open_device(argv[1]);
  pdvkit_pad_close(pad);
  printf("%d %d %s\n", pdvkit_open_error(message, sizeof message), pdvkit_open_system_error(),
         message);
  return 0;
}
