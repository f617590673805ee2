// `pdvkit pinpad --sim` with the virtual PIN pad of sim/.
#include <algorithm>
#include <memory>

#include "common/pad_options.h"
#include "sim/virtual_pinpad.h"
#include "sim_hook.h"

namespace pdvkit_cli {

// Holds what take_options leaves for start. The pad is null until start creates it.
struct SimHook::State {
  pdvkit_tools::PadConfig config;
  std::unique_ptr<pdvkit_sim::VirtualPinPad> pad;
};

const char *sim_options_help() {
  return pdvkit_tools::kPadOptionsHelp;
}

const char *sim_option_line() {
  return "  --sim          the built-in virtual PIN pad\n";
}

const char *no_pad_given() {
  return "give the pad: --port N, --device NAME or --sim (the virtual pad)";
}

std::vector<OptionRule> sim_option_specs() {
  return pdvkit_tools::pad_option_rules();
}

// The state exists from the beginning, so take_options can write to its config without a test.
SimHook::SimHook() : state_(new State) {}
SimHook::~SimHook() = default;

bool SimHook::take_options(const ParsedArgs &args, bool use_sim, std::string *error) {
  // Runs even without --sim, so a bad value is reported before the missing --sim.
  if (!pdvkit_tools::take_pad_options(args, &state_->config, error)) return false;
  const bool given = std::any_of(args.options.begin(), args.options.end(),
                                 [](const std::pair<std::string, std::string> &option) {
                                   return pdvkit_tools::is_pad_option(option.first);
                                 });
  if (!use_sim && given) {
    *error = "the virtual pad options need --sim";
    return false;
  }
  return true;
}

bool SimHook::start(std::string *device, std::string *error) {
  // The pad is built from the stored options, so take_options has to come first.
  state_->pad.reset(new pdvkit_sim::VirtualPinPad(state_->config.options));
  if (!state_->pad->ok()) {
    *error = state_->pad->error();
    return false;
  }
  // The settings are applied before the pad starts to run, so it begins with them in place.
  pdvkit_tools::configure_pad(*state_->pad, state_->config);
  state_->pad->start();
  *device = state_->pad->device_path();
  return true;
}

void SimHook::stop() {
  // Does nothing when start was never called.
  if (state_->pad) state_->pad->stop();
}

}  // namespace pdvkit_cli
