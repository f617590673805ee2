// pdvkit: command-line access to the library's routines and to a PIN pad.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "pdvkit/pdvkit.h"
#include "platform.h"

namespace pdvkit_cli {
namespace {

// The list is a function-local static because register_command runs from static initialisers in
// several source files, whose order is not fixed: the first call builds it, whichever file makes
// it.
std::vector<Command> &registry() {
  static std::vector<Command> commands;
  return commands;
}

void print_command_list(FILE *out) {
  print(out, "Usage: pdvkit COMMAND [ARGS...]\n");
  print(out, "  or:  pdvkit help COMMAND\n\n");
  print(out, "PIN pad exchanges and the routines of Brazilian retail software at the\n");
  print(out, "shell. 'pdvkit COMMAND --help' or 'pdvkit help COMMAND' tells more of one.\n");
  print(out, "%s\n", kOutputNote);
  print(out, "Commands:\n");
  // Sorts a copy by name; the registry itself stays in registration order.
  std::vector<Command> commands = registry();
  std::sort(commands.begin(), commands.end(),
            [](const Command &a, const Command &b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command &c : commands) print(out, "  %-10s %s\n", c.name, c.summary);
  print(out, "\nOptions:\n");
  print(out, "  --version  print the version and exit\n");
  print(out, "  -h, --help  print this help and exit\n");
}

}  // namespace

// The struct is copied, but its name, summary and usage are only pointers, so those texts must
// live as long as the program. Of two commands with the same name, run_cli runs the one registered
// first.
bool register_command(const Command &command) {
  registry().push_back(command);
  return true;
}

namespace {

// The text of printf's `format` with `args`.
std::string format_text(const char *format, va_list args) {
  char small[512];
  va_list again;
  // The first vsnprintf uses up `args`, so the second pass over a long text needs a copy taken
  // beforehand.
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length < 0) {
    text = format;  // a format the C library cannot use: shown as it is
  } else if (static_cast<size_t>(length) < sizeof small) {
    text.assign(small, static_cast<size_t>(length));
  } else {
    // One byte more than the text, for the terminator vsnprintf writes, which resize then cuts
    // off: 600 characters need 601 bytes.
    text.assign(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace

int print(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  write_text(stream, text.data(), text.size());
  return static_cast<int>(text.size());
}

int print_utf8(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  write_utf8(stream, text.data(), text.size());
  return static_cast<int>(text.size());
}

int fail(const char *name, const std::string &message) {
  print(stderr, "pdvkit %s: %s\n", name, message.c_str());
  return 2;
}

std::string printable(const std::string &bytes) {
  std::string out;
  for (const char byte : bytes) {
    const unsigned char c = static_cast<unsigned char>(byte);
    // The backslash is escaped too, as \x5C, so that a typed "\x41" cannot be mistaken for an
    // escaped byte.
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
  std::string out;
  append_json_string(&out, text, bytes);
  return out;
}

// `text` must not view *out, whose storage the appends may move. Plain bytes are copied in runs:
// for a"b, the quote at index 1 flushes the a, moves `plain` to 2 and adds \", and the append
// after the loop brings the b.
void append_json_string(std::string *out, std::string_view text, bool bytes) {
  *out += '"';
  size_t plain = 0;  // the start of the run of bytes that pass as they are
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool quoted = c == '"' || c == '\\';
    if (!quoted && c >= 0x20 && c != 0x7F && !(bytes && c > 0x7F)) continue;
    out->append(text.data() + plain, i - plain);
    plain = i + 1;
    if (quoted) {
      *out += '\\';
      *out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      *out += escaped;
    }
  }
  out->append(text.data() + plain, text.size() - plain);
  *out += '"';
}

}  // namespace pdvkit_cli

// Parses in two passes. The first takes the options before the command's name and leaves the rest
// in `words`; the second reads that rest by the rules of the command found.
int pdvkit_cli::run_cli(const Args &arguments) {
  ParsedArgs top;
  if (!pdvkit_tools::parse_args("pdvkit", arguments, {{"version", false}},
                                pdvkit_tools::OptionOrder::kOptionsFirst, &top)) {
    return 2;
  }
  const Args &words = top.operands;
  // A lone "help" has to end here: below, `help` then implies at least two words, and words[1]
  // exists.
  if (top.help || (words.size() == 1 && words[0] == "help")) {
    print_command_list(stdout);
    return 0;
  }
  if (top.has("version")) {
    print(stdout, "pdvkit %s\n", pdvkit_version());
    return 0;
  }
  if (words.empty()) {
    // A missing command is bad usage, so the list goes to standard error with status 2; help that
    // was asked for goes to standard output with 0.
    print_command_list(stderr);
    return 2;
  }
  // "pdvkit help COMMAND" is "pdvkit COMMAND --help".
  const bool help = words[0] == "help";
  const std::string &name = help ? words[1] : words[0];
  if (help && words.size() > 2) {
    print(stderr, "pdvkit help: one command name expected (see pdvkit --help)\n");
    return 2;
  }
  for (const Command &c : registry()) {
    if (name != c.name) continue;
    if (help) {
      print(stdout, "%s", c.usage);
      return 0;
    }
    ParsedArgs args;
    const std::string program = "pdvkit " + name;
    if (!pdvkit_tools::parse_args(program.c_str(), Args(words.begin() + 1, words.end()), c.options,
                                  pdvkit_tools::OptionOrder::kAnywhere, &args)) {
      return 2;
    }
    if (args.help) {
      print(stdout, "%s", c.usage);
      return 0;
    }
    return c.run(args);
  }
  print(stderr, "pdvkit: unknown command '%s' (pdvkit --help lists the commands)\n", name.c_str());
  return 2;
}
