// `pdvkit pinpad` in a build without the virtual PIN pad: --sim is refused, and the pad options
// are not among the command's options, so the option reader reports them as unknown.
#include "sim_hook.h"

namespace pdvkit_cli {

struct SimHook::State {};

const char *sim_options_help() {
  return "  (this build has no virtual pad)\n";
}

std::vector<OptionRule> sim_option_specs() {
  return {};
}

SimHook::SimHook() = default;
SimHook::~SimHook() = default;

bool SimHook::take_options(const ParsedArgs &, bool use_sim, std::string *error) {
  if (!use_sim) return true;
  *error = "this build has no virtual pad: give --port or --device";
  return false;
}

bool SimHook::start(std::string *, std::string *error) {
  *error = "this build has no virtual pad";
  return false;
}

void SimHook::stop() {}

}  // namespace pdvkit_cli
