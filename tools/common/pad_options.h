// The virtual PIN pad's set-up as the command-line tools take it: pinpad-sim and
// `pdvkit pinpad --sim` share these options.
#ifndef PDVKIT_TOOLS_COMMON_PAD_OPTIONS_H_
#define PDVKIT_TOOLS_COMMON_PAD_OPTIONS_H_

#include <map>
#include <string>
#include <vector>

#include "common/options.h"
#include "sim/virtual_pinpad.h"

namespace pdvkit_tools {

struct PadConfig {
  pdvkit_sim::PadOptions options;
  std::vector<pdvkit_sim::Reaction> reactions;          // applied to every command
  std::vector<pdvkit_sim::Transmission> transmissions;  // applied to every answer
  std::map<std::string, pdvkit_sim::Script> replies;    // per-command answers, by prefix
};

// The pad's options (see kPadOptionsHelp), for a tool's own list of options.
const std::vector<OptionRule> &pad_option_rules();
// True when `name` is one of them.
bool is_pad_option(const std::string &name);
// Reads the pad's options from a command line read with them. Returns false and sets *error on a
// bad value.
bool take_pad_options(const ParsedArgs &args, PadConfig *config, std::string *error);
// Gives `pad` the scripts of `config` (call before start()).
void configure_pad(pdvkit_sim::VirtualPinPad &pad, const PadConfig &config);
// The help text of the options above, one option a line.
extern const char kPadOptionsHelp[];

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_COMMON_PAD_OPTIONS_H_
