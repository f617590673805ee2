// The command line's amount reader.
#include "amount.h"

#include "util/char_class.h"

namespace pdvkit_cli {
namespace {

bool all_digits(const std::string &text) {
  for (char c : text) {
    if (!pdvkit::is_digit(c)) return false;
  }
  return true;
}

// "1.234.567": a first group of one to three digits, then groups of exactly three, each after a
// dot. Sets *digits to the digits alone.
bool thousands_groups(const std::string &text, std::string *digits) {
  digits->clear();
  size_t group = 0;
  bool first = true;
  for (char c : text) {
    if (c == '.') {
      if (group == 0 || (first && group > 3) || (!first && group != 3)) return false;
      first = false;
      group = 0;
      continue;
    }
    digits->push_back(c);
    ++group;
  }
  return group > 0 && (first ? group <= 3 : group == 3);
}

}  // namespace

bool read_amount(const std::string &text, Amount *amount, std::string *error) {
  *amount = Amount{"", "", false};
  const auto refuse = [&](const char *reason) {
    *error = "'";
    *error += text;
    *error += "' ";
    *error += reason;
    *error += " (write 1234,56 or 1234.56 or 1.234,56)";
    return false;
  };
  for (char c : text) {
    if (!pdvkit::is_digit(c) && c != ',' && c != '.') {
      return refuse("is not an amount");
    }
  }
  const size_t comma = text.find(',');
  if (comma != std::string::npos) {
    if (text.find(',', comma + 1) != std::string::npos) {
      return refuse("has more than one decimal comma");
    }
    const std::string before = text.substr(0, comma);
    amount->decimals = text.substr(comma + 1);
    amount->has_decimals = true;
    if (!all_digits(amount->decimals)) {
      return refuse("has a '.' after its decimal comma");
    }
    if (before.find('.') == std::string::npos) {
      amount->integer = before;
    } else if (!thousands_groups(before, &amount->integer)) {
      return refuse("has '.' where no thousands group ends");
    }
  } else {
    const size_t dot = text.find('.');
    if (dot != std::string::npos && text.find('.', dot + 1) != std::string::npos) {
      return refuse("has more than one '.' and no decimal comma");
    }
    amount->integer = text.substr(0, dot);
    if (dot != std::string::npos) {
      amount->decimals = text.substr(dot + 1);
      amount->has_decimals = true;
    }
  }
  if (amount->has_decimals && amount->decimals.empty()) {
    return refuse("has no digits after its decimal separator");
  }
  if (amount->integer.empty() && amount->decimals.empty()) {
    return refuse("is not an amount");
  }
  return true;
}

std::string library_text(const Amount &amount) {
  return amount.has_decimals ? amount.integer + "," + amount.decimals : amount.integer;
}

}  // namespace pdvkit_cli
