// A virtual PIN pad: the device side of the pad's packet protocol on a pseudo-terminal, for tests,
// benchmarks and the command line. It stands alone (its own check character, its own framing code)
// so that it can be linked beside the library without sharing a line of the code under test.
#ifndef PDVKIT_TOOLS_PINPAD_SIM_VIRTUAL_PINPAD_H_
#define PDVKIT_TOOLS_PINPAD_SIM_VIRTUAL_PINPAD_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pdvkit_sim {

constexpr uint8_t kSTX = 0x02;
constexpr uint8_t kETX = 0x03;
constexpr uint8_t kACK = 0x06;
constexpr uint8_t kSO = 0x0E;
constexpr uint8_t kSI = 0x0F;
constexpr uint8_t kNAK = 0x15;

// XOR of the bytes: the check character of a packet, computed over its text and end character.
uint8_t CheckCharacter(const uint8_t *data, size_t length);
// A complete packet for `text`: STX text ETX check, or SI text SO check.
std::vector<uint8_t> MakePacket(const std::string &text, bool stx_framing);

// How the pad reacts to one well-formed packet from the host.
struct Reaction {
  enum Kind { kAck, kNak, kSilence, kStray };
  Kind kind = kAck;
  uint8_t stray = 0x04;  // the byte sent in place of ACK for kStray

  static Reaction Ack() { return {kAck, 0}; }
  static Reaction Nak() { return {kNak, 0}; }
  static Reaction Silence() { return {kSilence, 0}; }
  static Reaction Stray(uint8_t byte) { return {kStray, byte}; }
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
    kRaw,           // exactly the bytes in `raw`
  };
  Kind kind = kGood;
  std::vector<uint8_t> raw;

  static Transmission Good() { return {kGood, {}}; }
  static Transmission BadCheck() { return {kBadCheck, {}}; }
  static Transmission OtherFraming() { return {kOtherFraming, {}}; }
  static Transmission Gap() { return {kGap, {}}; }
  static Transmission NoEnd() { return {kNoEnd, {}}; }
  static Transmission Silence() { return {kSilence, {}}; }
  static Transmission Raw(std::vector<uint8_t> bytes) { return {kRaw, std::move(bytes)}; }
};

// What the pad does in one exchange for a command. The lists are indexed by attempt: the first
// entry for the first packet (or first transmission of the answer), and so on; the last entry
// repeats once the list is used up, and an empty list means ACK / a well-formed answer. Both
// counts start again when an exchange completes (the pad ACKs the command, the host ACKs the
// answer), so the script describes every exchange of that command.
struct Script {
  std::vector<Reaction> reactions;
  bool answers = true;        // false: the command has no answer
  std::string answer = "OK";  // the answer text
  std::vector<Transmission> transmissions;
};

struct PadOptions {
  bool paced = false;          // send at the real 1200-baud speed, 8.33 ms a character
  uint32_t gap_ms = 700;       // the pause of Transmission::kGap
  size_t no_end_length = 300;  // the data bytes of Transmission::kNoEnd
};

// One byte on the line, with the time the pad saw it (received) or wrote it (sent).
struct LineEvent {
  std::chrono::steady_clock::time_point when;
  bool from_host;  // true: the host wrote it and the pad received it
  uint8_t byte;
};

class VirtualPinPad {
 public:
  // Opens a pseudo-terminal; ok() tells whether it worked. Nothing is served until Start.
  explicit VirtualPinPad(PadOptions options = PadOptions());
  ~VirtualPinPad();
  VirtualPinPad(const VirtualPinPad &) = delete;
  VirtualPinPad &operator=(const VirtualPinPad &) = delete;

  bool ok() const { return master_fd_ >= 0; }
  const std::string &error() const { return error_; }
  // The terminal device the host opens, for example /dev/pts/3.
  const std::string &device_path() const { return device_path_; }

  // The script of every command that begins with `prefix` (the longest matching prefix wins);
  // commands that match none follow the default script (ACK, answer "OK").
  void SetScript(const std::string &prefix, Script script);
  void SetDefaultScript(Script script);

  // Starts and stops the thread that serves the line. Stop is also done by the destructor.
  bool Start();
  void Stop();

  // Called on the serving thread for every byte, received or sent, as it is recorded.
  void SetObserver(std::function<void(const LineEvent &)> observer);

  // What the line has carried so far.
  std::vector<LineEvent> Events() const;
  std::vector<uint8_t> Received() const;  // bytes from the host, in order
  std::vector<uint8_t> Sent() const;      // bytes from the pad, in order
  // The packets the host wrote (start character to check character), in order.
  std::vector<std::vector<uint8_t>> PacketsReceived() const;
  size_t CountReceived(uint8_t byte) const;  // outside packets: ACKs and NAKs of the host
  void ClearEvents();
  // Waits until `count` bytes have come from the host; false after `timeout`.
  bool WaitForReceived(size_t count, std::chrono::milliseconds timeout) const;
  // Waits until the line has been quiet for `quiet` (at most `timeout`), so that the last byte
  // the host wrote has been received.
  void WaitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const;

 private:
  void Serve();
  bool ReadHost(int timeout_ms);
  void HandleByte(uint8_t byte, std::chrono::steady_clock::time_point when);
  void HandlePacket();
  void Transmit();
  void Write(const std::vector<uint8_t> &bytes);
  void Record(uint8_t byte, bool from_host, std::chrono::steady_clock::time_point when);
  const Script &ScriptFor(const std::string &command, std::string *key) const;

  PadOptions options_;
  int master_fd_ = -1;
  int slave_fd_ = -1;  // held open so the line stays up while the host closes and reopens it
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

  mutable std::mutex events_mutex_;
  mutable std::condition_variable events_changed_;
  std::vector<LineEvent> events_;
  std::function<void(const LineEvent &)> observer_;

  // Serving-thread state.
  struct InboxByte {
    uint8_t byte;
    std::chrono::steady_clock::time_point when;
  };
  std::atomic<bool> stopping_{false};
  std::deque<InboxByte> inbox_;  // bytes read from the host, not handled yet
  Script current_;               // the script of the current exchange
  std::vector<uint8_t> frame_;   // the packet being received, from its start character
  bool in_frame_ = false;
  bool awaiting_check_ = false;
  std::chrono::steady_clock::time_point last_frame_byte_;
  std::string exchange_key_;  // script key of the current exchange
  uint64_t exchange_generation_ = 0;
  size_t reaction_index_ = 0;  // packets of the current command received so far
  bool answer_pending_ = false;
  bool answer_stx_ = true;
  size_t transmission_index_ = 0;
};

// The pad's set-up as the command-line programs take it.
struct PadConfig {
  PadOptions options;
  std::vector<Reaction> reactions;          // applied to every command
  std::vector<Transmission> transmissions;  // applied to every answer
  std::map<std::string, Script> replies;    // per-command answers, by prefix
};

// Reads the pad's options from a command line and removes them from `args` (see kPadOptionsHelp).
// Returns false and sets *error on a bad or missing value.
bool TakePadOptions(std::vector<std::string> &args, PadConfig *config, std::string *error);
// Gives `pad` the scripts of `config` (call before Start).
void Configure(VirtualPinPad &pad, const PadConfig &config);
// The help text of the options above, one option a line.
extern const char kPadOptionsHelp[];

// Control characters by name (STX, ACK, ...), or null for other bytes.
const char *ControlName(uint8_t byte);
// The line traffic as text, one line per packet or control character:
//     12.345 ms  host > pad  02 41 31 03 73    STX 'A1' ETX LRC=73
std::string FormatTrace(const std::vector<LineEvent> &events,
                        std::chrono::steady_clock::time_point origin);

}  // namespace pdvkit_sim

#endif  // PDVKIT_TOOLS_PINPAD_SIM_VIRTUAL_PINPAD_H_
