// The pad's side of a recorded trace, played on a pseudo-terminal: each command the host sends is
// answered as the pad answered that command in the trace, ACKs, NAKs, answers and pauses alike.
#ifndef PDVKIT_TOOLS_PINPAD_SIM_REPLAY_PAD_H_
#define PDVKIT_TOOLS_PINPAD_SIM_REPLAY_PAD_H_

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "pinpad-sim/replay_trace.h"

namespace pdvkit_tools {

class ReplayPad {
 public:
  // Opens a pseudo-terminal; ok() tells whether it worked. `speed` divides the recorded pauses
  // (2: twice as fast).
  ReplayPad(ReplayScript script, double speed);
  ~ReplayPad();
  ReplayPad(const ReplayPad &) = delete;
  ReplayPad &operator=(const ReplayPad &) = delete;

  bool ok() const { return master_fd_ >= 0; }
  const std::string &error() const { return error_; }
  const std::string &device_path() const { return device_path_; }

  // Serves the line on a thread of its own until stop(). A command the trace does not hold is
  // logged on standard error and gets no answer, as from a pad that does not know it.
  bool start();
  void stop();

 private:
  void serve();
  // Reads what the host sends for up to `timeout_ms` (-1: until something comes) and returns the
  // first whole unit, or an empty one.
  Bytes next_host_unit(int timeout_ms);
  bool play(const ReplayResponse &response, Bytes *next_command);
  // Writes a unit as the host takes it; false when stopped, or when the host takes nothing for
  // a while.
  bool write_unit(const Bytes &bytes);

  ReplayScript script_;
  std::map<ReplayKey, size_t> played_;  // copies of each command played so far
  double speed_;
  int master_fd_ = -1;
  int slave_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::string device_path_;
  std::string error_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  Bytes inbox_;  // host bytes read but not yet taken as a unit
  std::chrono::steady_clock::time_point last_host_byte_;  // when the last of them came
};

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_PINPAD_SIM_REPLAY_PAD_H_
