// `pdvkit pinpad --sim` with the virtual PIN pad of sim/.
#include <sys/stat.h>

#include <memory>

#include "pinpad-sim/pad_options.h"
#include "pinpad-sim/pad_trace.h"
#include "sim/virtual_pinpad.h"
#include "sim_hook.h"

namespace pdvkit_cli {

struct SimHook::State {
  pdvkit_tools::PadConfig config;
  std::unique_ptr<pdvkit_sim::VirtualPinPad> pad;
};

const char *sim_options_help() {
  return pdvkit_tools::kPadOptionsHelp;
}

SimHook::SimHook() : state_(new State) {}
SimHook::~SimHook() = default;

namespace {

// A replies file is read whole into memory: it must be a regular file of at most 1 MB, so that
// /dev/zero or a FIFO cannot make the command read without end or wait forever.
constexpr off_t kLargestRepliesFile = 1 << 20;

bool replies_files_fit(const Args &args, std::string *error) {
  for (size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    std::string path;
    if (args[i] == "--replies" && i + 1 < args.size()) {
      path = args[i + 1];
    } else if (args[i].compare(0, 10, "--replies=") == 0) {
      path = args[i].substr(10);
    } else {
      continue;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;  // the reader says it cannot read it
    if (!S_ISREG(st.st_mode)) {
      *error = "--replies " + path + " is not a regular file";
      return false;
    }
    if (st.st_size > kLargestRepliesFile) {
      *error = "--replies " + path + " is larger than 1 MB";
      return false;
    }
  }
  return true;
}

}  // namespace

bool SimHook::take_options(Args &args, bool use_sim, std::string *error) {
  if (!replies_files_fit(args, error)) return false;
  const size_t before = args.size();
  if (!pdvkit_tools::take_pad_options(args, &state_->config, error)) return false;
  if (!use_sim && args.size() != before) {
    *error = "the virtual pad options need --sim";
    return false;
  }
  return true;
}

bool SimHook::start(std::string *device, std::string *error) {
  state_->pad.reset(new pdvkit_sim::VirtualPinPad(state_->config.options));
  if (!state_->pad->ok()) {
    *error = state_->pad->error();
    return false;
  }
  pdvkit_tools::configure_pad(*state_->pad, state_->config);
  state_->pad->start();
  *device = state_->pad->device_path();
  return true;
}

std::string SimHook::stop(std::chrono::steady_clock::time_point origin) {
  if (!state_->pad) return std::string();
  state_->pad->stop();
  return pdvkit_tools::format_pad_trace(state_->pad->events(), origin);
}

}  // namespace pdvkit_cli
