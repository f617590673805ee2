// The pdvkit CLI's entry point on Windows (wmain, linked with -municode): the arguments come as
// UTF-16 whatever the code pages, and go to the library as Latin-1, its character set. A character
// outside Latin-1 is refused on one line, as bad input is.
#include <stdio.h>

#include <string>

#include "command.h"

namespace {

// The argument as Latin-1; false, with the code point that has none in *refused.
bool to_latin1(const wchar_t *argument, std::string *out, unsigned long *refused) {
  out->clear();
  for (const wchar_t *p = argument; *p != L'\0'; ++p) {
    unsigned long code = static_cast<unsigned long>(*p) & 0xFFFFu;
    if (code >= 0xD800 && code < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) +
             ((static_cast<unsigned long>(p[1]) & 0xFFFFu) - 0xDC00);
    }
    if (code > 0xFF) {
      *refused = code;
      return false;
    }
    out->push_back(static_cast<char>(code));
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  pdvkit_cli::Args arguments;
  for (int i = 1; i < argc; ++i) {
    std::string text;
    unsigned long refused = 0;
    if (!to_latin1(argv[i], &text, &refused)) {
      pdvkit_cli::print(stderr,
                        "pdvkit: argument %d has U+%04lX, which is not a Latin-1 character (the "
                        "library takes Latin-1 text only)\n",
                        i, refused);
      return 2;
    }
    arguments.push_back(text);
  }
  return pdvkit_cli::run_cli(arguments);
}
