// Retail subcommands: amounts in words, display masks, typed amounts, taxpayer numbers, hex and
// BCD.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "amount.h"
#include "base/char_class.h"
#include "command.h"
#include "pdvkit/pdvkit.h"

namespace pdvkit_cli {
namespace {

// A bound of `valor`: an optional "-", digits and an optional "." and fraction, in the amount's
// smallest unit; nothing that strtod alone would take as well ("nan", "inf", "1e3", "0x10").
// At most 17 digits before the point, so the value is finite and every edited amount compares.
bool parse_bound(const std::string &text, double *value) {
  // A leading "-" is skipped here, so one found later is refused by the loop: "-5" passes and "5-"
  // does not.
  size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  size_t integer_digits = 0, fraction_digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (pdvkit::is_digit(text[i])) {
      // The digits are counted apart for the check after the loop: "12.50" gives two integer and
      // two fraction digits.
      ++(point ? fraction_digits : integer_digits);
    } else {
      // A second "." ends here too, because the first one has already set point: "1.2.3" is
      // refused.
      return false;
    }
  }
  // Refuses "", "-" and ".5" for want of an integer digit, and "5." for want of a fraction.
  // Leading zeros count towards the 17.
  if (integer_digits == 0 || integer_digits > 17 || (point && fraction_digits == 0)) return false;
  *value = std::strtod(text.c_str(), nullptr);
  // The value is written only on success, so a refused bound leaves the caller's variable as it
  // was.
  return true;
}

// Fetches the single operand for the commands that take one. On failure the message is already out
// and *status holds what the command must return at once; on success *status is not touched.
bool take_one_argument(const char *name, const ParsedArgs &parsed, std::string *value,
                       int *status) {
  const Args &args = parsed.operands;
  if (args.size() != 1) {
    *status = fail(name, args.empty() ? "missing argument (see --help)"
                                      : "one argument expected, got " +
                                            std::to_string(args.size()) + " (see --help)");
    return false;
  }
  *value = args[0];
  return true;
}

// Works on a copy, so the library's own text stays as it is. Text made of blanks alone becomes
// empty, which run_extenso relies on to recognise zero.
std::string without_trailing_blank(const char *text) {
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int run_extenso(const ParsedArgs &args) {
  std::string text;
  int status = 0;
  if (!take_one_argument("extenso", args, &text, &status)) return status;
  char layout[23];
  // Zero means that the layout is ready for Extenso. Any other value is a reason, which
  // amount_refusal turns into the message, and the layout must not be used then.
  const int refusal = pdvkit_amount_layout(text.c_str(), layout);
  if (refusal != 0) return fail("extenso", amount_refusal(text, refusal));
  std::string words = without_trailing_blank(Extenso(layout));
  print(stdout, "%s\n", words.empty() ? "(zero: no words)" : words.c_str());
  return 0;
}

int run_format(const ParsedArgs &args) {
  std::string text, error;
  int status = 0;
  if (!take_one_argument("format", args, &text, &status)) return status;
  Amount amount;
  if (!read_amount(text, &amount, &error)) return fail("format", error);
  // Decimals are never assumed: "1234" is refused with the hint to write "1234,00", so the user
  // decides whether whole units were meant.
  if (!amount.has_decimals) {
    return fail("format", "'" + text + "' has no decimal comma (write " + text + ",00)");
  }
  const char *laid_out = Format(library_text(amount).c_str());
  // An empty result is how Format tells that the amount does not fit, so it has to be tested
  // before printing.
  if (laid_out[0] == '\0') {
    return fail("format", "'" + text + "' does not fit the 19 characters of a laid-out amount");
  }
  print(stdout, "%s\n", laid_out);
  return 0;
}

int run_valor(const ParsedArgs &args) {
  std::string decimals_text = "2", low_text, high_text;
  // The option's result is ignored on purpose: without --decimals the text stays "2".
  args.value("decimals", &decimals_text);
  const bool has_low = args.value("min", &low_text);
  const bool has_high = args.value("max", &high_text);
  std::string text, reason;
  int status = 0;
  if (!take_one_argument("valor", args, &text, &status)) return status;

  unsigned long decimals_value = 0;
  // The limit of 14 keeps at least one integer place in the 15 digits shared out below.
  if (!parse_whole_number(decimals_text, 14, &decimals_value)) {
    return fail("valor",
                "--decimals must be a whole number from 0 to 14, not '" + decimals_text + "'");
  }
  const unsigned char decimals = static_cast<unsigned char>(decimals_value);

  double low = 0, high = 0;
  // From here on has_low stands for both bounds, and the later tests ask only for it.
  if (has_low != has_high) return fail("valor", "--min and --max go together");
  if (has_low && (!parse_bound(low_text, &low) || !parse_bound(high_text, &high))) {
    return fail(
        "valor",
        "--min and --max must be numbers such as 100 or -5 (in the amount's smallest unit)");
  }
  // Equal bounds are accepted and make a range of one value.
  if (has_low && low > high)
    return fail("valor", "--min " + low_text + " is above --max " + high_text);

  Amount amount;
  if (!read_amount(text, &amount, &reason)) return fail("valor", reason);
  const std::string typed = library_text(amount);
  // Room for 15 digits and the terminator. The two widths passed to EditValor always add up to 15,
  // for example 13 and 2 with the default decimals, so this size and the 15 below must change
  // together.
  char edited[16];
  const unsigned char integer_width = static_cast<unsigned char>(15 - decimals);
  // A well-formed amount can still be too long for the chosen split: with 14 decimals only one
  // integer place is left.
  if (!EditValor(edited, typed.c_str(), integer_width, decimals)) {
    print(stderr, "pdvkit valor: '%s' does not fit %d integer and %d decimal places\n",
          text.c_str(), integer_width, decimals);
    return 1;
  }
  print(stdout, "%s\n", edited);
  // The edited amount is already printed at this point, so an amount outside the range still gives
  // its line on stdout, then the message on stderr and status 1.
  if (has_low) {
    // The bounds are in the smallest unit while the typed text is not, so the decimals go along:
    // 12,5 with two decimals is compared as 1250, which lies within 100 to 5000.
    if (!TstValor(typed.c_str(), decimals, low, high)) {
      print(stderr, "pdvkit valor: '%s' is outside %s to %s\n", text.c_str(), low_text.c_str(),
            high_text.c_str());
      return 1;
    }
    print(stdout, "within %s to %s\n", low_text.c_str(), high_text.c_str());
  }
  return 0;
}

int run_doc(const ParsedArgs &args) {
  std::string text;
  int status = 0;
  if (!take_one_argument("doc", args, &text, &status)) return status;
  // Counts only digits and letters, so punctuation does not matter: "123.456.789-09" gives 11 and
  // "12.ABC.345/01DE-35" gives 14.
  size_t significant = 0;
  for (char c : text) {
    if (pdvkit::is_digit(c) || pdvkit::is_upper(c) || pdvkit::is_lower(c)) ++significant;
  }
  // The count chooses the label only. Eleven letters also pass as "CPF" here, and the verdict is
  // left to the library call below.
  const char *kind = significant == 11 ? "CPF" : significant == 14 ? "CNPJ" : nullptr;
  if (kind == nullptr)
    return fail("doc", "'" + text + "' has " + std::to_string(significant) +
                           " digits or letters; a CPF has 11, a CNPJ 14");
  // The text goes in as typed, punctuation included; zero means valid. An invalid number is a
  // result and not a usage error, so it is printed on stdout with status 1.
  if (ErroCNPJCPFAlfa(text.c_str()) != 0) {
    print(stdout, "%s %s: invalid\n", kind, text.c_str());
    return 1;
  }
  print(stdout, "%s %s: valid\n", kind, text.c_str());
  return 0;
}

// Hex digits in upper case, as ASC2Bin reads them.
std::string upper_hex(const std::string &text) {
  std::string upper = text;
  for (char &c : upper) c = pdvkit::to_upper(c);
  return upper;
}

int run_hex(const ParsedArgs &parsed) {
  const Args &args = parsed.operands;
  // The count is tested first, so args[0] and args[1] are read only when both exist.
  if (args.size() != 2 || (args[0] != "encode" && args[0] != "decode"))
    return fail("hex", "use 'pdvkit hex encode TEXT' or 'pdvkit hex decode HEXDIGITS'");
  const std::string &text = args[1];
  if (args[0] == "encode") {
    // Two hex digits for each byte. The last argument of Bin2ASC is the number of digits and not
    // of bytes: "AB" passes 4 and gives "4142".
    std::string out(text.size() * 2, '\0');
    Bin2ASC(&out[0], reinterpret_cast<const unsigned char *>(text.data()),
            static_cast<int>(text.size() * 2));
    print(stdout, "%s\n", out.c_str());
    return 0;
  }
  // Both checks come before the conversion, so ASC2Bin sees only whole bytes of hex digits.
  for (char c : text) {
    if (!pdvkit::is_hex_digit(c)) return fail("hex", "'" + text + "' is not hex digits");
  }
  if (text.size() % 2 != 0) {
    return fail("hex", "'" + text + "' has an odd count of hex digits: two make a byte");
  }
  std::string upper = upper_hex(text);
  // The count is even by now, so this is half of it: "4142" needs two bytes.
  std::string bytes((upper.size() + 1) / 2, '\0');
  ASC2Bin(reinterpret_cast<unsigned char *>(&bytes[0]), upper.c_str(),
          static_cast<int>(upper.size()));
  // The string keeps its length, so a decoded zero byte does not cut the text short before
  // printable has turned it into visible characters.
  print(stdout, "%s\n", printable(bytes).c_str());
  return 0;
}

int run_bcd(const ParsedArgs &parsed) {
  const Args &args = parsed.operands;
  if (args.size() != 2 || (args[0] != "pack" && args[0] != "unpack"))
    return fail("bcd", "use 'pdvkit bcd pack DIGITS' or 'pdvkit bcd unpack HEXBYTES'");
  const std::string &text = args[1];
  if (args[0] == "pack") {
    // The upper limit matches the buffer below, so raising it means enlarging the buffer as well.
    if (text.empty() || text.size() > 24) return fail("bcd", "pack takes 1 to 24 digits");
    for (char c : text) {
      if (!pdvkit::is_digit(c)) return fail("bcd", "'" + text + "' is not decimal digits");
    }
    char buffer[26] = {};  // 24 digits, the "0" an odd count gets, the terminator
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    unsigned char length = 0;
    // Packs in place: the digits in the buffer are replaced by half as many bytes, and length
    // receives their number. "123" becomes "0123", two bytes, printed as 0123.
    Str2BCD(buffer, &length);
    // The bytes are printed by count, since a packed 00 would end a string. The cast keeps a byte
    // such as 98 from being sign-extended to FFFFFF98.
    for (unsigned char i = 0; i < length; ++i)
      print(stdout, "%02X", static_cast<unsigned char>(buffer[i]));
    print(stdout, "\n");
    return 0;
  }
  // Eleven bytes are 22 hex digits, which fill the 23-character buffer below up to its terminator.
  if (text.empty() || text.size() % 2 != 0 || text.size() > 22)
    return fail("bcd", "unpack takes 1 to 11 bytes as pairs of hex digits");
  // Stricter than hex decode: "1A" is proper hex, but its second half is no decimal digit.
  for (char c : text) {
    if (!pdvkit::is_digit(c)) {
      return fail("bcd", "'" + text + "' is not packed BCD: each hex digit is 0 to 9");
    }
  }
  std::string upper = upper_hex(text);
  char buffer[23] = {};
  // The buffer is used twice: first for the packed bytes, then for the digits that BCD2Str expands
  // over them. "1234" is two bytes in between and four characters at the end, so the buffer is
  // sized for the digits.
  ASC2Bin(reinterpret_cast<unsigned char *>(buffer), upper.c_str(), static_cast<int>(upper.size()));
  BCD2Str(buffer, static_cast<unsigned char>(upper.size() / 2));
  print(stdout, "%s\n", buffer);
  return 0;
}

// Each command's --help, and its manual page (help2man reads "Usage:" and "Options:").
#define PDVKIT_HELP_OPTION "  -h, --help         print this help and exit\n"

// The name must stay the same as the one run_extenso passes to fail, which labels the error
// messages.
PDVKIT_COMMAND("extenso", "write an amount in Portuguese words (1234,56)",
               "Usage: pdvkit extenso AMOUNT\n"
               "\n"
               "Writes AMOUNT in words, in reais and centavos. AMOUNT has up to 15 integer digits\n"
               "and up to two decimals after one ',' or '.'; '.' between thousands only with a\n"
               "decimal comma: pdvkit extenso 1.234,56 (or 1234,56 or 1234.56).\n"
               "\n"
               "Options:\n" PDVKIT_HELP_OPTION,
               {}, run_extenso);
// The 19 characters are also named in run_format's message.
PDVKIT_COMMAND("format", "lay out an amount with thousands dots (0012345,67)",
               "Usage: pdvkit format AMOUNT\n"
               "\n"
               "Removes leading zeros and puts '.' between thousands: 0012345,67 gives 12.345,67.\n"
               "AMOUNT is read as for extenso and needs its decimals; the result holds at most 19\n"
               "characters.\n"
               "\n"
               "Options:\n" PDVKIT_HELP_OPTION,
               {}, run_format);
// The options listed at the end are those run_valor fetches by name. The default of 2 and the
// limit of 14 are repeated there, so change both places together.
PDVKIT_COMMAND(
    "valor", "edit a typed amount and test it against a range",
    "Usage: pdvkit valor [--decimals D] [--min LOW --max HIGH] AMOUNT\n"
    "\n"
    "Prints AMOUNT edited to 15 digits with D decimals, as a till stores it, and with\n"
    "--min and --max tests it against that inclusive range, given in the amount's\n"
    "smallest unit (centavos for two decimals):\n"
    "  pdvkit valor 12,5 --decimals 2 --min 100 --max 5000\n"
    "AMOUNT is read as for extenso ('.' or ',' before the decimals, 1.234,56).\n"
    "Exit status 1 when the amount does not fit or is outside the range.\n"
    "\n"
    "Options:\n"
    "  --decimals D       the decimal places, 0 to 14 (default 2)\n"
    "  --min LOW          the lowest amount of the range (with --max)\n"
    "  --max HIGH         the highest amount of the range (with --min)\n" PDVKIT_HELP_OPTION,
    {{"decimals", true}, {"min", true}, {"max", true}}, run_valor);
// Status 1 is a promise to scripts that run_doc keeps for an invalid number.
PDVKIT_COMMAND(
    "doc", "check a CPF or CNPJ (alphanumeric CNPJ included)",
    "Usage: pdvkit doc NUMBER\n"
    "\n"
    "Checks the two check digits of a CPF (11 digits) or a CNPJ (14 characters, letters\n"
    "allowed in the first 12), with or without punctuation:\n"
    "  pdvkit doc 123.456.789-09      pdvkit doc 12.ABC.345/01DE-35\n"
    "Exit status 1 when the number is invalid.\n"
    "\n"
    "Options:\n" PDVKIT_HELP_OPTION,
    {}, run_doc);
// The "--" matters because a TEXT such as "-h" would otherwise be read as an option before run_hex
// sees it.
PDVKIT_COMMAND("hex", "convert text to hex digits and back",
               "Usage: pdvkit hex encode TEXT\n"
               "  or:  pdvkit hex decode HEXDIGITS\n"
               "\n"
               "encode prints the bytes of TEXT as upper-case hex digits; decode packs hex digits\n"
               "two to a byte and prints the bytes (others as \\xNN). Put '--' before a TEXT that\n"
               "starts with '-': pdvkit hex encode -- -h\n"
               "\n"
               "Options:\n" PDVKIT_HELP_OPTION,
               {}, run_hex);
// The 24 digits and 11 bytes repeat the limits that run_bcd checks.
PDVKIT_COMMAND(
    "bcd", "pack decimal digits into BCD and back",
    "Usage: pdvkit bcd pack DIGITS\n"
    "  or:  pdvkit bcd unpack HEXBYTES\n"
    "\n"
    "pack turns up to 24 digits into packed BCD bytes, printed in hex (an odd count gets\n"
    "a leading 0); unpack turns up to 11 bytes back into digits.\n"
    "\n"
    "Options:\n" PDVKIT_HELP_OPTION,
    {}, run_bcd);

}  // namespace
}  // namespace pdvkit_cli
