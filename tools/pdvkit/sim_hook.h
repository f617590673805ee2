// The built-in virtual PIN pad behind `pdvkit pinpad --sim`, as the command sees it. CMake
// compiles one implementation: sim_hook/virtual_pad.cc where the virtual pad is built, or
// sim_hook/no_virtual_pad.cc, which refuses --sim, where it is not.
#ifndef PDVKIT_TOOLS_PDVKIT_SIM_HOOK_H_
#define PDVKIT_TOOLS_PDVKIT_SIM_HOOK_H_

#include <memory>
#include <string>
#include <vector>

#include "command.h"

namespace pdvkit_cli {

// The usage lines of the virtual pad's options, or one line that says this build has none.
const char *sim_options_help();
// The usage line of --sim itself: the default pad where there is a virtual pad, refused where not.
const char *sim_option_line();
// The refusal of a command that names no pad: the options that name one here.
const char *no_pad_given();
// The virtual pad's options, for the command's list of options (none in a build without it).
std::vector<OptionRule> sim_option_specs();

class SimHook {
 public:
  SimHook();
  ~SimHook();
  SimHook(const SimHook &) = delete;
  SimHook &operator=(const SimHook &) = delete;

  // Reads the virtual pad's options from `args`. Returns false and sets *error when one is bad,
  // when they are given for another pad (`use_sim` false), or when `use_sim` is true in a build
  // without the virtual pad.
  bool take_options(const ParsedArgs &args, bool use_sim, std::string *error);
  // Starts the virtual pad with those options and sets *device to the terminal the library is
  // to open. Returns false and sets *error when the pad cannot start.
  bool start(std::string *device, std::string *error);
  // Stops the pad, if it was started. The line traffic is shown through the library's own trace.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_SIM_HOOK_H_
