// Subcommands of the pdvkit CLI. Each family lives in its own file and registers itself with
// PDVKIT_COMMAND; main dispatches on the first argument.
#ifndef PDVKIT_TOOLS_COMMAND_H_
#define PDVKIT_TOOLS_COMMAND_H_

#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/options.h"

namespace pdvkit_cli {

using pdvkit_tools::Args;
// The option and number readers every subcommand uses, shared with pinpad-sim.
using pdvkit_tools::OptionRule;
using pdvkit_tools::parse_hex_number;
using pdvkit_tools::parse_whole_number;
using pdvkit_tools::ParsedArgs;

struct Command {
  const char *name;
  const char *summary;                 // one line for the command list
  const char *usage;                   // the text of `pdvkit NAME --help`
  std::vector<OptionRule> options;     // the long options it takes, besides --help
  int (*run)(const ParsedArgs &args);  // its command line, read; returns the exit status
};

// Registers a command at start-up; returns true so it can initialise a static.
bool register_command(const Command &command);

// The command line less the program's name, read and run: the exit status. The entry point of
// each platform calls it with the arguments as the library takes them.
int run_cli(const Args &arguments);

// Everything the CLI prints goes through print (printf's formats) and write_text (platform.h),
// which show the text the way the platform's console and pipes want it. print takes the text of
// the library's routines and the command line (Latin-1 on Windows); print_utf8 takes UTF-8, as
// the library's port list gives it.
int print(FILE *stream, const char *format, ...)
    __attribute__((format(PDVKIT_CLI_PRINTF_FORMAT, 2, 3)));
int print_utf8(FILE *stream, const char *format, ...)
    __attribute__((format(PDVKIT_CLI_PRINTF_FORMAT, 2, 3)));

// Prints "pdvkit NAME: MESSAGE" on standard error and returns the exit status for bad input (2).
int fail(const char *name, const std::string &message);

// The bytes as a terminal can show them: printable ASCII as it is, a backslash and every other
// byte as \xNN.
std::string printable(const std::string &bytes);

// TEXT as a JSON string, quotes included: '"' and '\\' escaped, the control characters as \u00XX.
// Other bytes pass as they are (UTF-8 text), unless `bytes` asks for every byte above 0x7E as the
// character of its value (\u00XX), as a pad's answer is bytes, not UTF-8.
std::string json_string(const std::string &text, bool bytes = false);
// The same, appended to *out.
void append_json_string(std::string *out, std::string_view text, bool bytes = false);

}  // namespace pdvkit_cli

#define PDVKIT_COMMAND_CONCAT2(a, b) a##b
#define PDVKIT_COMMAND_CONCAT(a, b) PDVKIT_COMMAND_CONCAT2(a, b)
#define PDVKIT_COMMAND(...)                                                \
  static const bool PDVKIT_COMMAND_CONCAT(registered_command_, __LINE__) = \
      ::pdvkit_cli::register_command(::pdvkit_cli::Command{__VA_ARGS__})

#endif  // PDVKIT_TOOLS_COMMAND_H_
