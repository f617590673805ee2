// The command-line readers both tools use: options taken out of the arguments, and numbers read
// strictly, digits only (no sign, blank, prefix or exponent), so that "+5", " 5", "0x1F" and "1e3"
// are refused rather than half read.
#ifndef PDVKIT_TOOLS_COMMON_OPTIONS_H_
#define PDVKIT_TOOLS_COMMON_OPTIONS_H_

#include <stddef.h>

#include <string>
#include <vector>

namespace pdvkit_tools {

using Args = std::vector<std::string>;

// What args[i] is to an option that takes a value.
enum class OptionAt {
  kOther,    // something else: args unchanged
  kTaken,    // "FLAG VALUE" or "FLAG=VALUE": *value set, both removed (args[i] is what followed)
  kNoValue,  // FLAG as the last argument: args unchanged
};
// Reads the option FLAG at args[i] (i < args.size()). "FLAG=" gives an empty value.
OptionAt take_option_at(Args &args, size_t i, const std::string &flag, std::string *value);

// Finds the first "FLAG VALUE" or "FLAG=VALUE" in args, removes it and stores VALUE. False when
// absent; sets *missing when FLAG comes last without a value.
bool take_option(Args &args, const std::string &flag, std::string *value, bool *missing);
// Removes a bare "FLAG" from args; true when it was there.
bool take_flag(Args &args, const std::string &flag);

// The value of a hex digit, "0"-"9", "a"-"f" or "A"-"F"; -1 for any other character.
int hex_digit_value(char c);

// Reads a whole number of at most `limit` written in decimal digits only. False, with *value
// unchanged, for anything else: "", "-1", "+1", " 1", "1.0", past the limit.
bool parse_whole_number(const std::string &text, unsigned long limit, unsigned long *value);
// The same in hex digits only: "1F" and "0a" are read, "0x1F" and "1Fh" are refused.
bool parse_hex_number(const std::string &text, unsigned long limit, unsigned long *value);

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_COMMON_OPTIONS_H_
