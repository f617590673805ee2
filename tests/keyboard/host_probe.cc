// A host program that links libX11 and the shared library, for the tests of a server that dies
// in the middle of a call. It prints "started" just before its long StuffKbd call and "returned"
// after it:
//   host_probe alone   nothing else of X in the process
//   host_probe chain   the host first opens a connection of its own and sets its own I/O error
//                      handler, which prints "host handler" and ends the program with status 3;
//                      after StuffKbd returns, the host uses its connection, which is lost too
// Status 0 when the program ends by itself; 2 bad arguments; 4 the host's own connection failed.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pdvkit/host.h"

namespace {

int HostHandler(Display *) {
  std::printf("host handler\n");
  std::fflush(stdout);
  _exit(3);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const bool chain = std::strcmp(argv[1], "chain") == 0;
  if (!chain && std::strcmp(argv[1], "alone") != 0) return 2;
  Display *own = nullptr;
  if (chain) {
    own = XOpenDisplay(nullptr);
    if (own == nullptr) return 4;
    XSetIOErrorHandler(HostHandler);
  }
  // Long enough to be still typing when the server goes: two million key events.
  const std::string text(1000000, '5');
  std::printf("started\n");
  std::fflush(stdout);
  StuffKbd(text.c_str());
  std::printf("returned\n");
  std::fflush(stdout);
  if (own != nullptr) XSync(own, False);
  return 0;
}
