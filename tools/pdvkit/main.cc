// pdvkit: command-line access to the library's routines and to a PIN pad.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "pdvkit/pdvkit.h"

namespace pdvkit_cli {
namespace {

std::vector<Command> &registry() {
  static std::vector<Command> commands;
  return commands;
}

void print_command_list(FILE *out) {
  std::fprintf(out, "usage: pdvkit COMMAND [ARGS...]   (pdvkit COMMAND --help for details)\n");
  std::fprintf(out, "       pdvkit --version\n\n");
  std::vector<Command> commands = registry();
  std::sort(commands.begin(), commands.end(),
            [](const Command &a, const Command &b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command &c : commands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
}

}  // namespace

bool register_command(const Command &command) {
  registry().push_back(command);
  return true;
}

int fail(const char *name, const std::string &message) {
  std::fprintf(stderr, "pdvkit %s: %s\n", name, message.c_str());
  return 2;
}

std::string printable(const std::string &bytes) {
  std::string out;
  for (const char byte : bytes) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += byte;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

bool wants_help(const Args &args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string &a) { return a == "-h" || a == "--help"; });
}

}  // namespace pdvkit_cli

int main(int argc, char **argv) {
  using namespace pdvkit_cli;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      (std::strcmp(argv[1], "help") == 0 && argc == 2)) {
    print_command_list(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("pdvkit %s\n", pdvkit_version());
    return 0;
  }
  // "pdvkit help COMMAND" is "pdvkit COMMAND --help".
  const bool help = std::strcmp(argv[1], "help") == 0;
  const char *name = help ? argv[2] : argv[1];
  if (help && argc > 3) {
    std::fprintf(stderr, "pdvkit help: one command name expected (see pdvkit --help)\n");
    return 2;
  }
  for (const Command &c : registry()) {
    if (std::strcmp(c.name, name) != 0) continue;
    Args args(argv + 2, argv + argc);
    if (help || wants_help(args)) {
      std::fputs(c.usage, stdout);
      return 0;
    }
    return c.run(args);
  }
  std::fprintf(stderr, "pdvkit: unknown command '%s' (pdvkit --help lists the commands)\n", name);
  return 2;
}
