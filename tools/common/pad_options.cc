// The virtual PIN pad's command-line options.
#include "common/pad_options.h"

#include <algorithm>
#include <sstream>

#include "common/bounded_file.h"
#include "common/options.h"
#include "pdvkit/pad_status.h"

namespace pdvkit_tools {

// Turns the virtual pad's options, already split into names and values, into a PadConfig, and that
// into scripts for the pad. take_pad_options stores replies in the config as it meets them, but
// gathers counts and flags first and builds the reaction and transmission lists after its loop, so
// those lists have one fixed order however the command line was arranged. configure_pad then joins
// the lists with each reply, and must run after take_pad_options has succeeded.
const char kPadOptionsHelp[] =
    "  --reply CMD=TEXT   answer TEXT to commands that begin with CMD (CMD alone: no answer)\n"
    "  --replies FILE     the same, one CMD=TEXT a line ('#' starts a comment)\n"
    "  --nak N            NAK the first N packets of each exchange\n"
    "  --silent N         then ignore the next N packets\n"
    "  --stray BYTE       then send this byte (hex) in place of one ACK\n"
    "  --stray-count N    send the stray byte N times in a row (default 1)\n"
    "  --bad-check N      send the first N answers with a wrong check character\n"
    "  --other-framing    then send one answer in the other framing\n"
    "  --gap              then send one answer with a 700 ms pause inside it\n"
    "  --no-end           then send one answer without an end character\n"
    "  --unplug           then send half an answer and take the line down for good\n"
    "  --paced            run the line at its real 1200-baud speed (8.33 ms a character),\n"
    "                     the pad's bytes and the host's alike\n"
    "Each count applies to every exchange: a host that gives up after five attempts starts\n"
    "the next exchange from the first count again.\n";

namespace {

// Splits at the first '=' only, so the answer may hold more of them: "A1=x=y" gives command "A1"
// and answer "x=y". "A1=" is an empty answer, while "A1" alone means no answer at all.
bool add_reply(const std::string &line, PadConfig *config, std::string *error) {
  pdvkit_sim::Script script;
  std::string command = line;
  const size_t equals = line.find('=');
  if (equals == std::string::npos) {
    script.answers = false;
  } else {
    command = line.substr(0, equals);
    script.answer = line.substr(equals + 1);
  }
  // Checked before the map is touched, so a refused reply leaves the config as it was.
  if (command.empty() || command.size() > PDVKIT_PP_COMMAND_MAX ||
      script.answer.size() > PDVKIT_PP_ANSWER_MAX) {
    *error = "bad reply '" + line + "' (CMD=TEXT, CMD of 1 to " +
             std::to_string(PDVKIT_PP_COMMAND_MAX) + " characters, TEXT up to " +
             std::to_string(PDVKIT_PP_ANSWER_MAX) + ")";
    return false;
  }
  // Assignment, not insertion: when a command is given twice, by option or by file, the later
  // reply wins.
  config->replies[command] = script;
  return true;
}

// A replies file is read whole into memory, at most 1 MB of a regular file.
constexpr size_t kLargestRepliesFile = 1 << 20;

bool read_replies_file(const std::string &path, std::string *text, std::string *error) {
  const FileRead result = read_bounded_file(path, kLargestRepliesFile, text);
  if (result == FileRead::kCannotRead) {
    *error = "cannot read " + path;
  } else if (result != FileRead::kOk) {
    *error = "--replies " + path + " " + file_read_problem(result, kLargestRepliesFile);
  }
  return result == FileRead::kOk;
}

// Stops at the first bad line; the replies of the lines before it are already in the config by
// then.
bool add_replies_file(const std::string &path, PadConfig *config, std::string *error) {
  std::string text;
  if (!read_replies_file(path, &text, error)) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline strips only the newline, so in a file with CRLF line ends the '\r' would otherwise
    // become the last character of the answer.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // '#' counts only as the first character: "A1=x#y" keeps its whole text.
    if (line.empty() || line[0] == '#') continue;
    if (!add_reply(line, config, error)) return false;
  }
  return true;
}

}  // namespace

// The names must match those take_pad_options compares with: one listed only here would be
// accepted and then do nothing.
const std::vector<OptionRule> &pad_option_rules() {
  static const std::vector<OptionRule> kSpecs = {
      {"reply", true}, {"replies", true},     {"nak", true},       {"silent", true},
      {"stray", true}, {"stray-count", true}, {"bad-check", true}, {"other-framing", false},
      {"gap", false},  {"no-end", false},     {"unplug", false},   {"paced", false},
  };
  return kSpecs;
}

bool is_pad_option(const std::string &name) {
  const std::vector<OptionRule> &rules = pad_option_rules();
  return std::any_of(rules.begin(), rules.end(),
                     [&](const OptionRule &rule) { return name == rule.name; });
}

// On false the config may be partly filled, since replies and paced are written during the loop.
bool take_pad_options(const ParsedArgs &args, PadConfig *config, std::string *error) {
  unsigned long naks = 0, silences = 0, bad_checks = 0, stray_count = 1;
  bool stray = false, other_framing = false, gap = false, no_end = false, unplug = false;
  uint8_t stray_byte = 0;
  for (const auto &option : args.options) {
    const std::string &name = option.first;
    const std::string &value = option.second;
    // The flags are or-ed in, so a later option with another name doesn't clear them.
    other_framing |= name == "other-framing";
    gap |= name == "gap";
    no_end |= name == "no-end";
    unplug |= name == "unplug";
    config->options.paced |= name == "paced";
    if (name == "reply") {
      if (!add_reply(value, config, error)) return false;
    } else if (name == "replies") {
      if (!add_replies_file(value, config, error)) return false;
    } else if (name == "stray") {
      unsigned long byte = 0;
      // The limit keeps the cast to uint8_t below lossless: "1F" gives 31, "100" is refused.
      if (!parse_hex_number(value, 0xFF, &byte)) {
        *error = "--stray wants a byte in hex, not '" + value + "'";
        return false;
      }
      stray = true;
      stray_byte = static_cast<uint8_t>(byte);
    }
    // Each count name is tied to the local it fills, so all four share one range check and one
    // message. A repeated option overwrites its count.
    const struct {
      const char *name;
      unsigned long *count;
    } counts[] = {{"nak", &naks},
                  {"silent", &silences},
                  {"bad-check", &bad_checks},
                  {"stray-count", &stray_count}};
    for (const auto &c : counts) {
      if (name != c.name) continue;
      if (!parse_whole_number(value, 100, c.count)) {
        *error = "--" + name;
        *error += " wants a count from 0 to 100, not '" + value + "'";
        return false;
      }
    }
  }
  // The order here is the order the help text promises. With --nak 2 --silent 1 --stray 1F the
  // list is NAK, NAK, silence, stray 1F, ACK. Without any of these options it stays empty, with no
  // closing ACK.
  config->reactions.assign(naks, pdvkit_sim::Reaction::nak());
  config->reactions.insert(config->reactions.end(), silences, pdvkit_sim::Reaction::silence());
  if (stray) config->reactions.push_back(pdvkit_sim::Reaction::stray(stray_byte, stray_count));
  if (!config->reactions.empty()) config->reactions.push_back(pdvkit_sim::Reaction::ack());
  // Built the same way: --bad-check 2 --gap gives two bad checks, one gap, then a good
  // transmission.
  config->transmissions.assign(bad_checks, pdvkit_sim::Transmission::bad_check());
  if (other_framing) config->transmissions.push_back(pdvkit_sim::Transmission::other_framing());
  if (gap) config->transmissions.push_back(pdvkit_sim::Transmission::gap());
  if (no_end) config->transmissions.push_back(pdvkit_sim::Transmission::no_end());
  if (unplug) config->transmissions.push_back(pdvkit_sim::Transmission::unplug());
  if (!config->transmissions.empty())
    config->transmissions.push_back(pdvkit_sim::Transmission::good());
  return true;
}

void configure_pad(pdvkit_sim::VirtualPinPad &pad, const PadConfig &config) {
  pdvkit_sim::Script base;
  base.reactions = config.reactions;
  base.transmissions = config.transmissions;
  pad.set_default_script(base);
  for (const auto &reply : config.replies) {
    // Starts from a copy of base because add_reply fills in only the answer fields; passing its
    // script on directly would lose the configured faults for that command.
    pdvkit_sim::Script script = base;
    script.answers = reply.second.answers;
    script.answer = reply.second.answer;
    pad.set_script(reply.first, script);
  }
}

}  // namespace pdvkit_tools
