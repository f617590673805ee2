// The tools' one option and number reader: what pdvkit and pinpad-sim accept for every option.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/options.h"

namespace {

using pdvkit_tools::Args;
// Options may also follow operands, so {"A1", "--port=3"} still reads the port.
constexpr pdvkit_tools::OptionOrder kAnywhere = pdvkit_tools::OptionOrder::kAnywhere;
// Scanning stops at the first operand, so a wrapped program keeps its own options.
constexpr pdvkit_tools::OptionOrder kFirst = pdvkit_tools::OptionOrder::kOptionsFirst;

// Put in the output before a parse to show whether it was written. No accepted row expects this
// value, so a result left unset cannot pass for a parsed one.
constexpr unsigned long kUnchanged = 12345;

// The limit is inclusive and the whole text must be digits: no sign, blank or prefix.
// 18446744073709551616 is 2^64, which would wrap to 0 in a 64-bit type and then pass even the
// largest limit, so overflow has to be caught while the digits are read.
TEST(ParseWholeNumber, AcceptsDecimalDigitsUpToTheLimit) {
  struct Case {
    const char *text;
    unsigned long limit;
    bool accepted;
    // Compared only when the row is accepted; refused rows carry 0 as a filler.
    unsigned long value;
  } cases[] = {
      {"0", 100, true, 0},
      {"100", 100, true, 100},
      {"007", 100, true, 7},
      {"101", 100, false, 0},
      {"4294967295", 0xFFFFFFFFul, true, 0xFFFFFFFFul},
      {"4294967296", 0xFFFFFFFFul, false, 0},
      {"99999999999999999999999", 0xFFFFFFFFul, false, 0},  // past the type, not wrapped
      {"18446744073709551616", static_cast<unsigned long>(-1), false, 0},
      {"7", 5, false, 0},  // one digit already past a small limit
      {"5", 5, true, 5},
      {"", 100, false, 0},
      {"-1", 100, false, 0},
      {"+1", 100, false, 0},
      {" 1", 100, false, 0},
      {"1 ", 100, false, 0},
      {"1.0", 100, false, 0},
      {"1e2", 100, false, 0},
      {"0x10", 100, false, 0},
      {"1F", 100, false, 0},
      {"nan", 100, false, 0},
      {"\xd9\xa3", 100, false, 0},  // a digit of another script
  };
  for (const Case &c : cases) {
    unsigned long value = kUnchanged;
    EXPECT_EQ(pdvkit_tools::parse_whole_number(c.text, c.limit, &value), c.accepted)
        << "'" << c.text << "' limit " << c.limit;
    // A refused text must leave the caller's value as it was, so a default set beforehand
    // survives.
    EXPECT_EQ(value, c.accepted ? c.value : kUnchanged) << "'" << c.text << "'";
  }
}

// The limit of 0xFF bounds the value, not the number of digits: "006" is read as 6, while "100" is
// 256 and refused. The "0x" prefix is refused too, though strtoul in base 16 would take it.
TEST(ParseHexNumber, AcceptsHexDigitsUpToTheLimit) {
  struct Case {
    const char *text;
    bool accepted;
    unsigned long value;
  } cases[] = {
      {"41", true, 0x41}, {"ff", true, 0xFF}, {"Ff", true, 0xFF}, {"0", true, 0},
      {"006", true, 6},   {"100", false, 0},  {"", false, 0},     {"0x41", false, 0},
      {" 41", false, 0},  {"+41", false, 0},  {"-1", false, 0},   {"4G", false, 0},
      {"41h", false, 0},
  };
  for (const Case &c : cases) {
    unsigned long value = kUnchanged;
    EXPECT_EQ(pdvkit_tools::parse_hex_number(c.text, 0xFF, &value), c.accepted)
        << "'" << c.text << "'";
    EXPECT_EQ(value, c.accepted ? c.value : kUnchanged) << "'" << c.text << "'";
  }
}

using Options = std::vector<std::pair<std::string, std::string>>;

// The options of the table below: two with values, two flags, one a prefix of another.
const std::vector<pdvkit_tools::OptionRule> kSpecs = {
    {"port", true}, {"min", true}, {"sim", false}, {"simple", false}};

// Each row gives a command line and what must come out of it. Abbreviated names are stored in
// full, "--po" as "port", and a repeated option keeps every occurrence in order.
TEST(ParseArgs, ReadsOptionsAsGetoptLongDoes) {
  struct Case {
    Args args;
    pdvkit_tools::OptionOrder order;
    bool read;
    // A flag is listed with an empty value, the same as "--port=" gives for an option that takes
    // one.
    Options options;
    Args operands;
    // Help is reported here and not among the options, and it does not stop the reading: {"-h",
    // "A1"} still yields the operand A1.
    bool help;
  } cases[] = {
      {{"--port", "3", "A1"}, kAnywhere, true, {{"port", "3"}}, {"A1"}, false},
      {{"A1", "--port=3"}, kAnywhere, true, {{"port", "3"}}, {"A1"}, false},
      {{"--port="}, kAnywhere, true, {{"port", ""}}, {}, false},
      {{"--port", "3", "--port", "4"}, kAnywhere, true, {{"port", "3"}, {"port", "4"}}, {}, false},
      {{"--port", "--sim"}, kAnywhere, true, {{"port", "--sim"}}, {}, false},  // a value as given
      {{"--min", "-5", "12,5"}, kAnywhere, true, {{"min", "-5"}}, {"12,5"}, false},
      // "--" ends the options: what follows is an operand, whatever it looks like.
      {{"encode", "--", "-h"}, kAnywhere, true, {}, {"encode", "-h"}, false},
      {{"--", "--port", "3"}, kAnywhere, true, {}, {"--port", "3"}, false},
      {{"a", "--sim", "--", "b", "--sim"},
       kAnywhere,
       true,
       {{"sim", ""}},
       {"a", "b", "--sim"},
       false},
      {{"-"}, kAnywhere, true, {}, {"-"}, false},  // standard input, an operand
      {{"-h", "A1"}, kAnywhere, true, {}, {"A1"}, true},
      {{"A1", "--help"}, kAnywhere, true, {}, {"A1"}, true},
      {{"--po", "7"}, kAnywhere, true, {{"port", "7"}}, {}, false},  // unambiguous abbreviation
      {{"--simple"}, kAnywhere, true, {{"simple", ""}}, {}, false},
      {{"--sim"}, kAnywhere, true, {{"sim", ""}}, {}, false},  // an exact name is no abbreviation
      // The first operand ends the options: the rest is another program's command line.
      {{"--sim", "prog", "--port", "3"},
       kFirst,
       true,
       {{"sim", ""}},
       {"prog", "--port", "3"},
       false},
      {{"--sim", "--", "--port"}, kFirst, true, {{"sim", ""}}, {"--port"}, false},
      // Refused, with getopt_long's message.
      {{"--ports", "3"}, kAnywhere, false, {}, {}, false},
      {{"A1", "--port"}, kAnywhere, false, {}, {}, false},
      {{"--sim=1"}, kAnywhere, false, {}, {}, false},
      {{"--si"}, kAnywhere, false, {}, {}, false},  // ambiguous: sim or simple
      {{"-port", "3"}, kAnywhere, false, {}, {}, false},
      {{"-5,00"}, kAnywhere, false, {}, {}, false},
  };
  for (const Case &c : cases) {
    pdvkit_tools::ParsedArgs parsed;
    EXPECT_EQ(pdvkit_tools::parse_args("tool", c.args, kSpecs, c.order, &parsed), c.read)
        << ::testing::PrintToString(c.args);
    // After a refusal nothing is required of the contents of parsed, so they are not compared.
    if (!c.read) continue;
    EXPECT_EQ(parsed.options, c.options) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.operands, c.operands) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.help, c.help) << ::testing::PrintToString(c.args);
  }
}

// Scripts and users see these texts, so they are compared whole, with the tool's name in front and
// a single newline at the end. In "-hx" the valid h does not hide the bad x. In the last row the
// first "--port" takes "--sim" as its value, which leaves the second one without any.
TEST(ParseArgs, SaysWhatIsWrongOnOneLine) {
  struct Case {
    Args args;
    const char *message;
  } cases[] = {
      {{"--ports"}, "tool: unrecognized option '--ports' (see tool --help)\n"},
      {{"--port"}, "tool: option '--port' requires an argument (see tool --help)\n"},
      {{"--sim=1"}, "tool: option '--sim' doesn't allow an argument (see tool --help)\n"},
      {{"-x"}, "tool: invalid option -- 'x' (see tool --help)\n"},
      {{"-hx"}, "tool: invalid option -- 'x' (see tool --help)\n"},
      {{"--si"},
       "tool: option '--si' is ambiguous; possibilities: '--sim' '--simple' (see tool --help)\n"},
      {{"--bogus=3"}, "tool: unrecognized option '--bogus=3' (see tool --help)\n"},
      {{"--port", "7", "--sim=1"},
       "tool: option '--sim' doesn't allow an argument (see tool --help)\n"},
      {{"--port", "--sim", "--port"},
       "tool: option '--port' requires an argument (see tool --help)\n"},
  };
  for (const Case &c : cases) {
    pdvkit_tools::ParsedArgs parsed;
    ::testing::internal::CaptureStderr();
    // EXPECT and not ASSERT: an early return here would leave the capture of stderr open for the
    // tests that follow.
    EXPECT_FALSE(pdvkit_tools::parse_args("tool", c.args, kSpecs, kAnywhere, &parsed));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message)
        << ::testing::PrintToString(c.args);
  }
}

// getopt_long keeps its scan position in globals, so a parser that leans on it must reset them. A
// position left at the end of the first line would make the second lose its option.
TEST(ParseArgs, ReadsASecondCommandLineAfresh) {
  pdvkit_tools::ParsedArgs first, second;
  ASSERT_TRUE(pdvkit_tools::parse_args("tool", {"x", "--sim", "y"}, kSpecs, kAnywhere, &first));
  ASSERT_TRUE(pdvkit_tools::parse_args("tool", {"--port=2", "z"}, kSpecs, kAnywhere, &second));
  // The outer parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(second.options, (Options{{"port", "2"}}));
  EXPECT_EQ(second.operands, (Args{"z"}));
}

// The options hold port 3, sim and port 4 in that order; value() has to give the 4, so a later
// option overrides an earlier one.
TEST(ParsedArgs, TheLastValueOfAnOptionCounts) {
  pdvkit_tools::ParsedArgs parsed;
  ASSERT_TRUE(pdvkit_tools::parse_args("tool", {"--port", "3", "--sim", "--port=4"}, kSpecs,
                                       kAnywhere, &parsed));
  std::string value = "unchanged";
  EXPECT_TRUE(parsed.value("port", &value));
  EXPECT_EQ(value, "4");
  EXPECT_TRUE(parsed.has("sim"));
  // "sim" was given and is a prefix of "simple", so has() must compare whole names.
  EXPECT_FALSE(parsed.has("simple"));
  // Set back, as the successful lookup above overwrote it; otherwise the last check could not tell
  // an untouched string.
  value = "unchanged";
  // "min" is a known option that was not given: the lookup fails and leaves the caller's default
  // in place.
  EXPECT_FALSE(parsed.value("min", &value));
  EXPECT_EQ(value, "unchanged");
}

}  // namespace
