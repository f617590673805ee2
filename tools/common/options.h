// The command-line readers both tools use: options read the way getopt_long reads them, and
// numbers read strictly, digits only (no sign, blank, prefix or exponent), so that "+5", " 5",
// "0x1F" and "1e3" are refused rather than half read.
#ifndef PDVKIT_TOOLS_COMMON_OPTIONS_H_
#define PDVKIT_TOOLS_COMMON_OPTIONS_H_

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

namespace pdvkit_tools {

using Args = std::vector<std::string>;

// One long option of a command: its name without the leading "--", and whether a value follows.
struct OptionRule {
  const char *name;
  bool takes_value;
};

// A command line once read: the options in the order given, and the operands.
struct ParsedArgs {
  std::vector<std::pair<std::string, std::string>> options;  // name and value ("" for a flag)
  Args operands;
  bool help = false;  // -h or --help was given

  bool has(const std::string &name) const;
  // The value of the last NAME given; false, with *value unchanged, when NAME is absent.
  bool value(const std::string &name, std::string *value) const;
};

enum class OptionOrder {
  kAnywhere,      // options and operands mixed, as GNU tools take them ("12,5 --decimals 2")
  kOptionsFirst,  // the first operand ends the options: what follows is another program's
};

// Reads `args` with getopt_long against `rules` (plus -h and --help): "--name VALUE",
// "--name=VALUE", an unambiguous abbreviation of a name, and "--", which ends the options so that
// what follows is an operand even when it starts with "-". A value may start with "-" ("--min
// -5"). On an unknown or ambiguous option, a missing or an unexpected value, a one-line message in
// GNU getopt's words goes to standard error, prefixed with `program`, and the result is false:
// the same words on every platform.
bool parse_args(const char *program, const Args &args, const std::vector<OptionRule> &rules,
                OptionOrder order, ParsedArgs *parsed);

// Reads a whole number of at most `limit` written in decimal digits only. False, with *value
// unchanged, for anything else: "", "-1", "+1", " 1", "1.0", past the limit.
bool parse_whole_number(const std::string &text, unsigned long limit, unsigned long *value);
// The same in hex digits only: "1F" and "0a" are read, "0x1F" and "1Fh" are refused.
bool parse_hex_number(const std::string &text, unsigned long limit, unsigned long *value);

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_COMMON_OPTIONS_H_
