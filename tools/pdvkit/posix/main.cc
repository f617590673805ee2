// The pdvkit CLI's entry point on Linux: the arguments are bytes, passed on as they are.
#include "command.h"

int main(int argc, char **argv) {
  return pdvkit_cli::run_cli(pdvkit_cli::Args(argv + 1, argv + argc));
}
