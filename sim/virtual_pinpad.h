// A virtual PIN pad: the device side of the pad's packet protocol on a pseudo-terminal, for tests,
// benchmarks and the command-line tools. It stands alone (its own check character, its own framing
// code) so that it can be linked beside the library without sharing a line of the code under test.
#ifndef PDVKIT_SIM_VIRTUAL_PINPAD_H_
#define PDVKIT_SIM_VIRTUAL_PINPAD_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/line_record.h"
#include "sim/packet.h"

namespace pdvkit_sim {

// How the pad reacts to one well-formed packet from the host.
struct Reaction {
  enum Kind { kAck, kNak, kSilence, kStray };
  Kind kind = kAck;
  uint8_t stray_byte = 0x04;  // the byte sent in place of ACK for kStray
  size_t stray_count = 1;     // how many times it is sent

  static Reaction ack() { return {kAck, 0, 0}; }
  static Reaction nak() { return {kNak, 0, 0}; }
  static Reaction silence() { return {kSilence, 0, 0}; }
  static Reaction stray(uint8_t byte, size_t count = 1) { return {kStray, byte, count}; }
};

// How one transmission of the answer goes.
struct Transmission {
  enum Kind {
    kGood,          // a well-formed answer packet
    kBadCheck,      // the check character is wrong
    kOtherFraming,  // the answer comes in the framing the command did not use
    kGap,           // a pause of gap_ms after the first half of the packet
    kNoEnd,         // start character and no_end_length data bytes, never an end character
    kSilence,       // nothing at all
    kRaw,           // exactly the bytes in `raw_bytes`
    kUnplug,        // the first half of the packet, then the line goes down for good
  };
  Kind kind = kGood;
  std::vector<uint8_t> raw_bytes;

  static Transmission good() { return {kGood, {}}; }
  static Transmission bad_check() { return {kBadCheck, {}}; }
  static Transmission other_framing() { return {kOtherFraming, {}}; }
  static Transmission gap() { return {kGap, {}}; }
  static Transmission no_end() { return {kNoEnd, {}}; }
  static Transmission silence() { return {kSilence, {}}; }
  static Transmission raw(std::vector<uint8_t> bytes) { return {kRaw, std::move(bytes)}; }
  static Transmission unplug() { return {kUnplug, {}}; }
};

// What the pad does in one exchange for a command. The lists are indexed by attempt: the first
// entry for the first packet (or first transmission of the answer), and so on; the last entry
// repeats once the list is used up, and an empty list means ACK / a well-formed answer. Both
// counts start again when an exchange ends: the pad ACKs the command or the host ACKs the
// answer, or the host has given up after its five attempts (five packets of the command without
// an ACK, five NAKs of the answer). So the script describes every exchange of that command.
struct Script {
  std::vector<Reaction> reactions;
  bool answers = true;        // false: the command has no answer
  std::string answer = "OK";  // the answer text
  std::vector<Transmission> transmissions;
};

struct PadOptions {
  // The line at its real 1200-baud speed, 8.33 ms a character, both ways: the pad's bytes reach
  // the host one at a time, and the host's bytes reach the pad one at a time (the rest wait in
  // the pseudo-terminal, as in a UART's queue).
  bool paced = false;
  uint32_t gap_ms = 700;       // the pause of Transmission::kGap
  size_t gap_at = 0;           // the bytes before that pause (and before an unplug); 0: half
  size_t no_end_length = 300;  // the data bytes of Transmission::kNoEnd
};

class VirtualPinPad {
 public:
  // Opens a pseudo-terminal; ok() tells whether it worked. Nothing is served until start().
  explicit VirtualPinPad(PadOptions options = PadOptions());
  ~VirtualPinPad();
  VirtualPinPad(const VirtualPinPad &) = delete;
  VirtualPinPad &operator=(const VirtualPinPad &) = delete;

  bool ok() const { return master_fd_ >= 0; }
  const std::string &error() const { return error_; }
  // The terminal device the host opens, for example /dev/pts/3.
  const std::string &device_path() const { return device_path_; }
  // The speed the terminal was last given, in baud (a pty keeps the speed, and reports 8 data
  // bits and no parity whatever it was given); 0 when it cannot be read.
  uint32_t line_baud() const;

  // The script of every command that begins with `prefix` (the longest matching prefix wins);
  // commands that match none follow the default script (ACK, answer "OK").
  void set_script(const std::string &prefix, Script script);
  void set_default_script(Script script);

  // Starts and stops the thread that serves the line. stop() is also done by the destructor.
  bool start();
  void stop();
  // The pad is unplugged: the line goes down for good (the host's side of the terminal hangs
  // up). Returns once it is down.
  void unplug();

  // Called on the serving thread for every byte, received or sent, as it is recorded.
  void set_observer(std::function<void(const LineEvent &)> observer) {
    line_.set_observer(std::move(observer));
  }

  // What the line has carried so far (see LineRecord).
  std::vector<LineEvent> events() const { return line_.events(); }
  std::vector<uint8_t> received() const { return line_.received(); }
  std::vector<uint8_t> sent() const { return line_.sent(); }
  std::vector<std::vector<uint8_t>> packets_received() const { return line_.packets_received(); }
  size_t count_received(uint8_t byte) const { return line_.count_received(byte); }
  void clear_events() { line_.clear(); }
  bool wait_for_received(size_t count, std::chrono::milliseconds timeout) const {
    return line_.wait_for_received(count, timeout);
  }
  // Waits until the line has been quiet for `quiet` (at most `timeout`), so that the last byte
  // the host wrote has been received.
  void wait_for_quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const {
    line_.wait_for_quiet(quiet, timeout);
  }

 private:
  using Clock = std::chrono::steady_clock;
  // One entry of the pad's output: a byte, a pause inside a frame, or the end of the line.
  struct Output {
    enum Kind { kByte, kPause, kUnplug };
    Kind kind;
    uint8_t byte;
  };

  void serve();
  void take_host_bytes(Clock::time_point now);
  bool send_due(Clock::time_point now);
  void go_down();
  void handle_byte(uint8_t byte, Clock::time_point when);
  void handle_packet();
  void transmit();
  void write_line(const std::vector<uint8_t> &bytes);
  void queue(Output output);
  void abandon_paused_frame();
  const Script &script_for(const std::string &command, std::string *key) const;

  PadOptions options_;
  int master_fd_ = -1;  // -1 once the line is down; changed only by the serving thread then
  int slave_fd_ = -1;   // held open so the line stays up while the host closes and reopens it
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::string device_path_;
  std::string error_;
  std::thread thread_;
  bool running_ = false;

  mutable std::mutex scripts_mutex_;
  std::map<std::string, Script> scripts_;
  Script default_script_;
  uint64_t script_generation_ = 0;  // counts script changes

  LineRecord line_;

  std::atomic<bool> stopping_{false};
  std::atomic<bool> unplug_asked_{false};
  std::atomic<bool> down_{false};

  // Serving-thread state.
  std::deque<Output> output_;         // what the pad has still to send
  Clock::time_point output_ready_;    // when the next entry of output_ may go
  bool output_blocked_ = false;       // the terminal's queue is full: wait until it takes more
  bool pausing_ = false;              // the pause first in output_ has begun
  bool host_byte_in_flight_ = false;  // paced: a host byte on its way to the pad
  uint8_t host_byte_ = 0;
  Clock::time_point host_byte_arrives_;
  Script current_;              // the script of the current exchange
  std::vector<uint8_t> frame_;  // the packet being received, from its start character
  bool in_frame_ = false;
  bool awaiting_check_ = false;
  Clock::time_point last_frame_byte_;
  std::string exchange_key_;  // script key of the current exchange
  uint64_t exchange_generation_ = 0;
  size_t reaction_index_ = 0;  // packets of the current command received so far
  bool answer_pending_ = false;
  bool answer_stx_ = true;
  size_t transmission_index_ = 0;
};

}  // namespace pdvkit_sim

#endif  // PDVKIT_SIM_VIRTUAL_PINPAD_H_
