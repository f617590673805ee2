// The one way every subcommand reads an amount from its command line.
#ifndef PDVKIT_TOOLS_PDVKIT_AMOUNT_H_
#define PDVKIT_TOOLS_PDVKIT_AMOUNT_H_

#include <string>

namespace pdvkit_cli {

struct Amount {
  std::string integer;   // the integer digits as typed, without thousands dots ("" for ",5")
  std::string decimals;  // the digits after the decimal separator ("" when there is none)
  bool has_decimals;     // a decimal separator was typed
};

// Reads an amount as the library does (pdvkit_amount_layout), with any number of decimals and
// integer digits: digits with at most one decimal separator, "," or "." ("1234,56", "1234.56").
// Thousands dots are read only in the form with a decimal comma, in groups of three
// ("1.234.567,89"); a "." without a "," is the decimal separator, so "1.234" has three decimals.
// Nothing else is an amount: no sign, blank, exponent or second separator, and at least one
// digit. On failure sets *error to a one-line reason that quotes the text.
bool read_amount(const std::string &text, Amount *amount, std::string *error);

// The one-line reason for refusing `text`, from a PDVKIT_AMOUNT_* value of pdvkit_amount_layout.
std::string amount_refusal(const std::string &text, int refusal);

// The amount as the library's routines take it: the digits, and "," and the decimals when there
// are decimals ("1234,56").
std::string library_text(const Amount &amount);

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_AMOUNT_H_
