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
  std::fprintf(out, "Usage: pdvkit COMMAND [ARGS...]\n");
  std::fprintf(out, "  or:  pdvkit help COMMAND\n\n");
  std::fprintf(out, "PIN pad exchanges and the routines of Brazilian retail software at the\n");
  std::fprintf(out,
               "shell. 'pdvkit COMMAND --help' or 'pdvkit help COMMAND' tells more of one.\n\n");
  std::fprintf(out, "Commands:\n");
  std::vector<Command> commands = registry();
  std::sort(commands.begin(), commands.end(),
            [](const Command &a, const Command &b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command &c : commands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out, "\nOptions:\n");
  std::fprintf(out, "  --version  print the version and exit\n");
  std::fprintf(out, "  -h, --help  print this help and exit\n");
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

std::string json_string(const std::string &text, bool bytes) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F || (bytes && c > 0x7F)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace pdvkit_cli

int main(int argc, char **argv) {
  using namespace pdvkit_cli;
  ParsedArgs top;
  if (!pdvkit_tools::parse_args("pdvkit", Args(argv + 1, argv + argc), {{"version", false}},
                                pdvkit_tools::OptionOrder::kOptionsFirst, &top)) {
    return 2;
  }
  const Args &words = top.operands;
  if (top.help || (words.size() == 1 && words[0] == "help")) {
    print_command_list(stdout);
    return 0;
  }
  if (top.has("version")) {
    std::printf("pdvkit %s\n", pdvkit_version());
    return 0;
  }
  if (words.empty()) {
    print_command_list(stderr);
    return 2;
  }
  // "pdvkit help COMMAND" is "pdvkit COMMAND --help".
  const bool help = words[0] == "help";
  const std::string &name = help ? words[1] : words[0];
  if (help && words.size() > 2) {
    std::fprintf(stderr, "pdvkit help: one command name expected (see pdvkit --help)\n");
    return 2;
  }
  for (const Command &c : registry()) {
    if (name != c.name) continue;
    if (help) {
      std::fputs(c.usage, stdout);
      return 0;
    }
    ParsedArgs args;
    const std::string program = "pdvkit " + name;
    if (!pdvkit_tools::parse_args(program.c_str(), Args(words.begin() + 1, words.end()), c.options,
                                  pdvkit_tools::OptionOrder::kAnywhere, &args)) {
      return 2;
    }
    if (args.help) {
      std::fputs(c.usage, stdout);
      return 0;
    }
    return c.run(args);
  }
  std::fprintf(stderr, "pdvkit: unknown command '%s' (pdvkit --help lists the commands)\n",
               name.c_str());
  return 2;
}
