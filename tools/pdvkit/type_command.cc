// pdvkit type: types a text into the focused window with StuffKbd.
#include <cstdio>
#include <string>

#include "base/char_class.h"
#include "command.h"
#include "pdvkit/host.h"
#include "pinpad_progress.h"
#include "platform.h"

namespace pdvkit_cli {
namespace {

// Turns one command-line operand into keystrokes. run_type checks the delay and the operand count,
// unescape decodes the backslash sequences into bytes, and the result goes to StuffKbd in a single
// call. The arguments and the keyboard are checked before the wait starts, so a mistake shows at
// once and not after up to ten minutes.
constexpr unsigned long kLongestDelayMs = 600000;  // ten minutes

const char kUsageHead[] =
    "Usage: pdvkit type [--delay MS] TEXT\n"
    "\n"
    "Waits MS milliseconds (default 0, at most 600000) so that you can focus a window, then types\n"
    "TEXT into the window that has the keyboard focus. Each character is pressed as the key whose\n"
    "Windows virtual-key code it is: \"0\"-\"9\" and \"A\"-\"Z\" the digit and letter keys, "
    "\"a\"-\"i\"\n"
    "the keypad's 1-9, \"p\"-\"z\" F1-F11, \".\" Delete, \",\" Print Screen, \"-\" Insert; no "
    "Shift\n"
    "is pressed. Escapes: \\r Enter, \\t Tab, \\b Backspace, \\e Esc, \\\\ a backslash, \\xHH the\n"
    "code HH (hexadecimal, not 00).\n";
const char kUsageTail[] =
    "\n"
    "Options:\n"
    "  --delay MS         wait MS milliseconds before typing (default 0)\n"
    "  -h, --help         print this help and exit\n";
// Has to be defined above PDVKIT_COMMAND, which takes its c_str(); the pointer is good only as
// long as this string lives unchanged.
const std::string kUsage = std::string(kUsageHead) + kTypeTarget + kUsageTail;

// The text with its escapes replaced; false on an unknown or incomplete escape.
bool unescape(const std::string &in, std::string *out, std::string *error) {
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out->push_back(in[i]);
      continue;
    }
    if (++i >= in.size()) {
      *error = "the text ends in a lone backslash";
      return false;
    }
    switch (in[i]) {
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'b':
        out->push_back('\b');
        break;
      case 'e':
        out->push_back('\x1b');
        break;
      case '\\':
        out->push_back('\\');
        break;
      case 'x': {
        const int high = i + 1 < in.size() ? pdvkit::hex_digit_value(in[i + 1]) : -1;
        const int low = i + 2 < in.size() ? pdvkit::hex_digit_value(in[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
          *error = "\\x needs two hexadecimal digits, not 00";
          return false;
        }
        out->push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + in[i];
        return false;
    }
  }
  return true;
}

// Waits `delay_ms`; on a terminal, with the seconds left on a line of their own, so that the
// wait is not taken for a hang.
void count_down(unsigned long delay_ms) {
  ProgressLine line(is_terminal(stderr));
  constexpr unsigned long kSecond = 1000;
  for (unsigned long left = delay_ms; left > 0;) {
    line.show("typing in " + std::to_string((left + kSecond - 1) / kSecond) +
              " s: focus the window");
    const unsigned long step = left % kSecond != 0 ? left % kSecond : kSecond;
    sleep_ms(step);
    left -= step;
  }
}

int run_type(const ParsedArgs &parsed) {
  const Args &args = parsed.operands;
  std::string delay_text;
  unsigned long delay_ms = 0;
  if (parsed.value("delay", &delay_text) &&
      !parse_whole_number(delay_text, kLongestDelayMs, &delay_ms)) {
    return fail("type", "--delay takes milliseconds from 0 to 600000, not '" + delay_text + "'");
  }
  if (args.size() != 1) return fail("type", "give exactly one TEXT (quote it if it has blanks)");
  std::string text;
  std::string error;
  if (!unescape(args[0], &text, &error)) return fail("type", error);
  std::string no_display;
  if (!keyboard_ready(&no_display)) {
    print(stderr, "pdvkit type: %s; nothing typed\n", no_display.c_str());
    return 1;
  }
  count_down(delay_ms);
  StuffKbd(text.c_str());
  return 0;
}

}  // namespace

PDVKIT_COMMAND("type", "type a text into the focused window (StuffKbd)", kUsage.c_str(),
               {{"delay", true}}, run_type);

}  // namespace pdvkit_cli
