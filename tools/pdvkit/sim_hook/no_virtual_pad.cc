// `pdvkit pinpad` in a build without the virtual PIN pad (Windows): --sim is refused on one line,
// and the pad options are not among the command's options, so the option reader reports them as
// unknown. The virtual pad sits on a pseudo-terminal, which only Linux has.
#include "sim_hook.h"

namespace pdvkit_cli {

struct SimHook::State {};

const char *sim_options_help() {
  return "  (none: the virtual pad runs on Linux only)\n";
}

const char *sim_option_line() {
  return "  --sim          the built-in virtual PIN pad (refused here: it runs on Linux only)\n";
}

const char *no_pad_given() {
  return "give the pad: --port N or --device COMn (the virtual pad runs on Linux only)";
}

std::vector<OptionRule> sim_option_specs() {
  return {};
}

SimHook::SimHook() = default;
SimHook::~SimHook() = default;

bool SimHook::take_options(const ParsedArgs &, bool use_sim, std::string *error) {
  if (!use_sim) return true;
  *error = "the virtual pad runs on Linux only: give --port N or --device COMn";
  return false;
}

bool SimHook::start(std::string *, std::string *error) {
  *error = "the virtual pad runs on Linux only";
  return false;
}

void SimHook::stop() {}

}  // namespace pdvkit_cli
