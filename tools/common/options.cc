// The tools' option and number readers.
#include "common/options.h"

#include <algorithm>

#include "util/char_class.h"

namespace pdvkit_tools {
namespace {

int decimal_digit_value(char c) {
  return pdvkit::is_digit(c) ? c - '0' : -1;
}

// Digits of `base` only, the value kept at most `limit` at every step, so it never wraps.
bool parse_digits(const std::string &text, unsigned long base, int (*digit_value)(char),
                  unsigned long limit, unsigned long *value) {
  if (text.empty()) return false;
  unsigned long v = 0;
  for (char c : text) {
    const int d = digit_value(c);
    if (d < 0) return false;
    const unsigned long digit = static_cast<unsigned long>(d);
    if (digit > limit || v > (limit - digit) / base) return false;
    v = v * base + digit;
  }
  *value = v;
  return true;
}

}  // namespace

OptionAt take_option_at(Args &args, size_t i, const std::string &flag, std::string *value) {
  const std::string &arg = args[i];
  const auto at = args.begin() + static_cast<long>(i);
  if (arg == flag) {
    if (i + 1 >= args.size()) return OptionAt::kNoValue;
    *value = args[i + 1];
    args.erase(at, at + 2);
    return OptionAt::kTaken;
  }
  if (arg.size() > flag.size() && arg.compare(0, flag.size(), flag) == 0 &&
      arg[flag.size()] == '=') {
    *value = arg.substr(flag.size() + 1);
    args.erase(at);
    return OptionAt::kTaken;
  }
  return OptionAt::kOther;
}

bool take_option(Args &args, const std::string &flag, std::string *value, bool *missing) {
  for (size_t i = 0; i < args.size(); ++i) {
    switch (take_option_at(args, i, flag, value)) {
      case OptionAt::kTaken:
        return true;
      case OptionAt::kNoValue:
        *missing = true;
        return false;
      case OptionAt::kOther:
        break;
    }
  }
  return false;
}

bool take_flag(Args &args, const std::string &flag) {
  auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

int hex_digit_value(char c) {
  if (pdvkit::is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_whole_number(const std::string &text, unsigned long limit, unsigned long *value) {
  return parse_digits(text, 10, decimal_digit_value, limit, value);
}

bool parse_hex_number(const std::string &text, unsigned long limit, unsigned long *value) {
  return parse_digits(text, 16, hex_digit_value, limit, value);
}

}  // namespace pdvkit_tools
