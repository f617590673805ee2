// The command line's amount reader: the library's, with the reasons in words.
#include "amount.h"

#include "money/amount_reading.h"
#include "pdvkit/money.h"

namespace pdvkit_cli {

// Turns typed text into an Amount and words the library's refusals. read_amount asks the library
// to check and split the text; a nonzero code goes to amount_refusal for the message, and zero
// lets the pieces be copied. library_text then joins them again with a comma, whichever separator
// was typed.
std::string amount_refusal(const std::string &text, int refusal) {
  const char *reason = "is not an amount";
  switch (refusal) {
    case PDVKIT_AMOUNT_TWO_COMMAS:
      reason = "has more than one decimal comma";
      break;
    case PDVKIT_AMOUNT_DOT_AFTER_COMMA:
      reason = "has a '.' after its decimal comma";
      break;
    case PDVKIT_AMOUNT_MISPLACED_DOT:
      reason = "has '.' where no thousands group ends";
      break;
    case PDVKIT_AMOUNT_TWO_DOTS:
      reason = "has more than one '.' and no decimal comma";
      break;
    case PDVKIT_AMOUNT_NO_DECIMALS:
      reason = "has no digits after its decimal separator";
      break;
    // This message and the next leave out the hint on how to write an amount, since they refuse
    // its size and not its form.
    case PDVKIT_AMOUNT_TOO_MANY_DECIMALS:
      return "'" + text + "' has more than two decimals";
    case PDVKIT_AMOUNT_TOO_LARGE:
      return "'" + text + "' has more than 15 integer digits";
    default:
      break;
  }
  return "'" + text + "' " + reason + " (write 1234,56 or 1234.56 or 1.234,56)";
}

bool read_amount(const std::string &text, Amount *amount, std::string *error) {
  *amount = Amount{"", "", false};
  pdvkit::AmountReading reading;
  const int refusal = pdvkit::read_amount(text.c_str(), &reading);
  if (refusal != 0) {
    *error = amount_refusal(text, refusal);
    return false;
  }
  // Drops the thousands dots: "1.234,56" gives integer "1234" and decimals "56".
  for (std::size_t i = 0; i < reading.integer_length; ++i) {
    if (reading.integer[i] != '.') amount->integer.push_back(reading.integer[i]);
  }
  amount->decimals.assign(reading.decimals, reading.decimals_length);
  amount->has_decimals = reading.has_separator;
  return true;
}

std::string library_text(const Amount &amount) {
  // "1234.56" comes out as "1234,56", and ",5" stays ",5" with no zero put before it.
  return amount.has_decimals ? amount.integer + "," + amount.decimals : amount.integer;
}

}  // namespace pdvkit_cli
