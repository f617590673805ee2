// Subcommands of the pdvkit CLI. Each family lives in its own file and registers itself with
// PDVKIT_COMMAND; main dispatches on the first argument.
#ifndef PDVKIT_TOOLS_COMMAND_H_
#define PDVKIT_TOOLS_COMMAND_H_

#include <string>
#include <vector>

namespace pdvkit_cli {

using Args = std::vector<std::string>;

struct Command {
  const char *name;
  const char *summary;           // one line for the command list
  const char *usage;             // the text of `pdvkit NAME --help`
  int (*run)(const Args &args);  // args after the command name; returns the exit status
};

// Registers a command at start-up; returns true so it can initialise a static.
bool register_command(const Command &command);

// Prints "pdvkit NAME: MESSAGE" on standard error and returns the exit status for bad input (2).
int fail(const char *name, const std::string &message);

// True when args hold -h or --help.
bool wants_help(const Args &args);

// Finds "--flag VALUE" or "--flag=VALUE" in args, removes it and stores VALUE. False when absent;
// sets *error when the flag is present without a value.
bool take_option(Args &args, const std::string &flag, std::string *value, bool *error);
// Removes a bare "--flag" from args; true when it was there.
bool take_flag(Args &args, const std::string &flag);
// Reads a whole number written in decimal digits only (no sign, blank or exponent) of at most
// `limit`. False, with *value unchanged, for anything else.
bool parse_whole_number(const std::string &text, unsigned long limit, unsigned long *value);

}  // namespace pdvkit_cli

#define PDVKIT_COMMAND_CONCAT2(a, b) a##b
#define PDVKIT_COMMAND_CONCAT(a, b) PDVKIT_COMMAND_CONCAT2(a, b)
#define PDVKIT_COMMAND(...)                                                \
  static const bool PDVKIT_COMMAND_CONCAT(registered_command_, __LINE__) = \
      ::pdvkit_cli::register_command(::pdvkit_cli::Command{__VA_ARGS__})

#endif  // PDVKIT_TOOLS_COMMAND_H_
