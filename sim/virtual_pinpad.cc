// The virtual PIN pad: serves the pad's side of the packet protocol on the master side of a
// pseudo-terminal.
#include "sim/virtual_pinpad.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace pdvkit_sim {
namespace {

using Clock = std::chrono::steady_clock;

// 1200 baud, 10 bits a character (start, 7 data, parity, stop).
constexpr std::chrono::microseconds kCharacterTime{8333};
// A host packet that stalls this long is dropped, as the host drops the pad's.
constexpr std::chrono::milliseconds kInterByteLimit{500};
// The host makes five attempts at each packet; after the fifth it has given up.
constexpr size_t kHostAttempts = 5;
// Longest packet the pad keeps: 509 characters of command and 3 of framing.
constexpr size_t kMaxPacket = 512;

void close_fd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

VirtualPinPad::VirtualPinPad(PadOptions options) : options_(options) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    error_ = std::string("posix_openpt: ") + std::strerror(errno);
    return;
  }
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    error_ = std::string("pseudo-terminal set-up: ") + std::strerror(errno);
    close(master);
    return;
  }
  // Holding the terminal side open keeps the line up while the host closes and reopens it (a
  // pty whose last terminal-side descriptor closes hangs up and reads fail with EIO).
  slave_fd_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_fd_ < 0) {
    error_ = std::string("open ") + name + ": " + std::strerror(errno);
    close(master);
    return;
  }
  termios raw;
  if (tcgetattr(slave_fd_, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(slave_fd_, TCSANOW, &raw);
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    close(master);
    close_fd(slave_fd_);
    return;
  }
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  device_path_ = name;
  master_fd_ = master;
}

uint32_t VirtualPinPad::line_baud() const {
  struct Speed {
    speed_t code;
    uint32_t baud;
  };
  static const Speed kSpeeds[] = {{B300, 300},     {B600, 600},     {B1200, 1200},
                                  {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
                                  {B19200, 19200}, {B38400, 38400}, {B115200, 115200}};
  termios tio;
  if (slave_fd_ < 0 || tcgetattr(slave_fd_, &tio) != 0) return 0;
  const speed_t code = cfgetospeed(&tio);
  for (const Speed &speed : kSpeeds) {
    if (speed.code == code) return speed.baud;
  }
  return 0;
}

VirtualPinPad::~VirtualPinPad() {
  stop();
  close_fd(master_fd_);
  close_fd(slave_fd_);
  close_fd(wake_read_);
  close_fd(wake_write_);
}

void VirtualPinPad::set_script(const std::string &prefix, Script script) {
  std::lock_guard<std::mutex> hold(scripts_mutex_);
  scripts_[prefix] = std::move(script);
  ++script_generation_;
}

void VirtualPinPad::set_default_script(Script script) {
  std::lock_guard<std::mutex> hold(scripts_mutex_);
  default_script_ = std::move(script);
  ++script_generation_;
}

bool VirtualPinPad::start() {
  if (!ok() || running_) return ok();
  stopping_ = false;
  running_ = true;
  thread_ = std::thread(&VirtualPinPad::serve, this);
  return true;
}

void VirtualPinPad::stop() {
  if (!running_) return;
  stopping_ = true;
  const char wake = 1;
  ssize_t ignored = write(wake_write_, &wake, 1);
  (void)ignored;
  thread_.join();
  running_ = false;
  char drain[16];
  while (read(wake_read_, drain, sizeof drain) > 0) {
  }
}

void VirtualPinPad::unplug() {
  if (!running_) {
    go_down();
    return;
  }
  unplug_asked_ = true;
  const char wake = 1;
  ssize_t ignored = write(wake_write_, &wake, 1);
  (void)ignored;
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
  while (!down_ && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void VirtualPinPad::go_down() {
  // Closing the master side hangs up the terminal side for every process that holds it open.
  close_fd(master_fd_);
  output_.clear();
  pausing_ = false;
  host_byte_in_flight_ = false;
  down_ = true;
}

// One loop serves both directions, so that the pad hears the host while it is sending (a NAK in
// the middle of a long answer) as a full-duplex line does.
void VirtualPinPad::serve() {
  while (!stopping_) {
    if (unplug_asked_ && !down_) go_down();
    Clock::time_point now = Clock::now();
    if (host_byte_in_flight_ && now >= host_byte_arrives_) {
      host_byte_in_flight_ = false;
      line_.record(host_byte_, true, now);
      handle_byte(host_byte_, now);
      continue;
    }
    if (!output_.empty() && !output_blocked_ && now >= output_ready_ && send_due(now)) continue;

    int timeout_ms = -1;
    auto consider = [&](Clock::time_point at) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(at - now).count();
      int ms = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
      if (timeout_ms < 0 || ms < timeout_ms) timeout_ms = ms;
    };
    if (host_byte_in_flight_) consider(host_byte_arrives_);
    if (!output_.empty() && !output_blocked_) consider(output_ready_);

    // Paced, the pad takes the host's next byte only when the one before it has arrived.
    const bool take_input = master_fd_ >= 0 && !host_byte_in_flight_;
    short master_events = 0;
    if (take_input) master_events |= POLLIN;
    if (master_fd_ >= 0 && output_blocked_) master_events |= POLLOUT;
    pollfd fds[2] = {{master_events != 0 ? master_fd_ : -1, master_events, 0},
                     {wake_read_, POLLIN, 0}};
    int ready = poll(fds, 2, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) {
      char drain[16];
      while (read(wake_read_, drain, sizeof drain) > 0) {
      }
      continue;  // stop or unplug: looked at above
    }
    if ((fds[0].revents & POLLOUT) != 0) output_blocked_ = false;
    if ((fds[0].revents & POLLIN) != 0) {
      take_host_bytes(Clock::now());
    } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
      // No terminal side is open (cannot happen while slave_fd_ is held); do not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void VirtualPinPad::take_host_bytes(Clock::time_point now) {
  if (options_.paced) {
    uint8_t byte = 0;
    if (read(master_fd_, &byte, 1) != 1) return;
    // The byte needs a character time on the line. A byte found waiting within a character time
    // of the one before it followed it back to back (the loop only looks for it once the one
    // before has arrived); otherwise the line was idle and it starts now.
    const Clock::time_point start =
        now < host_byte_arrives_ + kCharacterTime && host_byte_arrives_ < now ? host_byte_arrives_
                                                                              : now;
    host_byte_ = byte;
    host_byte_arrives_ = start + kCharacterTime;
    host_byte_in_flight_ = true;
    return;
  }
  uint8_t buffer[512];
  ssize_t n = read(master_fd_, buffer, sizeof buffer);
  for (ssize_t i = 0; i < n; ++i) line_.record(buffer[i], true, now);
  for (ssize_t i = 0; i < n && !down_; ++i) handle_byte(buffer[i], now);
}

// Sends what is due at `now`; false when nothing could go.
bool VirtualPinPad::send_due(Clock::time_point now) {
  const Output next = output_.front();
  if (next.kind == Output::kPause) {
    // The pause stays first in line until it is over, so that a NAK meanwhile finds it.
    if (pausing_) {
      output_.pop_front();
      pausing_ = false;
    } else {
      output_ready_ = now + std::chrono::milliseconds(options_.gap_ms);
      pausing_ = true;
    }
    return true;
  }
  if (next.kind == Output::kUnplug) {
    output_.pop_front();
    go_down();
    return true;
  }
  uint8_t bytes[512];
  size_t count = 0;
  const size_t most = options_.paced ? 1 : sizeof bytes;
  while (count < most && count < output_.size() && output_[count].kind == Output::kByte) {
    bytes[count] = output_[count].byte;
    ++count;
  }
  ssize_t n = write(master_fd_, bytes, count);
  if (n < 0 && errno == EINTR) return true;
  if (n < 0 && errno == EAGAIN) {
    output_blocked_ = true;  // the host is not reading and the terminal's queue is full
    return false;
  }
  if (n <= 0) {
    output_.clear();
    pausing_ = false;
    return false;
  }
  for (ssize_t i = 0; i < n; ++i) {
    line_.record(bytes[i], false, now);
    output_.pop_front();
  }
  if (options_.paced) output_ready_ += kCharacterTime;
  return true;
}

void VirtualPinPad::queue(Output output) {
  if (down_) return;
  if (output_.empty()) {
    // Paced, a byte reaches the host a character time after it starts.
    const Clock::time_point earliest =
        Clock::now() + (options_.paced ? kCharacterTime : std::chrono::microseconds(0));
    if (output_ready_ < earliest) output_ready_ = earliest;
  }
  output_.push_back(output);
}

void VirtualPinPad::write_line(const std::vector<uint8_t> &bytes) {
  for (uint8_t byte : bytes) queue({Output::kByte, byte});
}

// A host that gives up on a stalled answer NAKs it; the pad then drops the rest of it.
void VirtualPinPad::abandon_paused_frame() {
  for (size_t i = 0; i < output_.size(); ++i) {
    if (output_[i].kind == Output::kPause) {
      output_.erase(output_.begin() + static_cast<long>(i), output_.end());
      if (pausing_) output_ready_ = Clock::now();  // what follows need not wait for the pause
      pausing_ = false;
      return;
    }
  }
}

void VirtualPinPad::handle_byte(uint8_t byte, Clock::time_point when) {
  if (in_frame_ && when - last_frame_byte_ > kInterByteLimit) in_frame_ = false;
  if (in_frame_) {
    last_frame_byte_ = when;
    frame_.push_back(byte);
    if (awaiting_check_) {
      in_frame_ = false;
      handle_packet();
      return;
    }
    const uint8_t end = frame_[0] == kSTX ? kETX : kSO;
    if (byte == end) {
      awaiting_check_ = true;
    } else if (frame_.size() > kMaxPacket) {
      in_frame_ = false;  // too long for any command: drop it and wait for a start character
    }
    return;
  }
  if (byte == kSTX || byte == kSI) {
    in_frame_ = true;
    awaiting_check_ = false;
    frame_.assign(1, byte);
    last_frame_byte_ = when;
    return;
  }
  if (!answer_pending_) return;
  if (byte == kACK) {
    answer_pending_ = false;
    transmission_index_ = 0;
  } else if (byte == kNAK) {
    abandon_paused_frame();
    if (transmission_index_ >= kHostAttempts) {
      // The host's fifth NAK: it has given up on this answer.
      answer_pending_ = false;
      transmission_index_ = 0;
      return;
    }
    transmit();
  }
}

const Script &VirtualPinPad::script_for(const std::string &command, std::string *key) const {
  const Script *best = &default_script_;
  size_t best_length = 0;
  key->clear();
  for (const auto &entry : scripts_) {
    const std::string &prefix = entry.first;
    if (prefix.size() >= best_length && command.compare(0, prefix.size(), prefix) == 0) {
      best = &entry.second;
      best_length = prefix.size();
      *key = "=" + prefix;
    }
  }
  return *best;
}

void VirtualPinPad::handle_packet() {
  // frame_: start, text, end, check.
  const size_t text_length = frame_.size() - 3;
  if (check_character(frame_.data() + 1, text_length + 1) != frame_.back()) {
    write_line({kNAK});
    return;
  }
  const std::string command(frame_.begin() + 1, frame_.begin() + 1 + text_length);
  std::string key;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> hold(scripts_mutex_);
    const Script &script = script_for(command, &key);
    current_ = script;
    generation = script_generation_;
  }
  // A packet for another command, or under new scripts, starts a new exchange; an answer still
  // pending is forgotten.
  if (key != exchange_key_ || answer_pending_ || generation != exchange_generation_) {
    reaction_index_ = 0;
  }
  exchange_generation_ = generation;
  exchange_key_ = key;
  answer_pending_ = false;

  Reaction reaction;
  if (!current_.reactions.empty()) {
    reaction = current_.reactions[std::min(reaction_index_, current_.reactions.size() - 1)];
  }
  ++reaction_index_;
  // Five packets without an ACK: the host has given up, and its next packet starts a new
  // exchange.
  if (reaction.kind != Reaction::kAck && reaction_index_ >= kHostAttempts) reaction_index_ = 0;
  switch (reaction.kind) {
    case Reaction::kAck:
      write_line({kACK});
      reaction_index_ = 0;
      if (current_.answers) {
        answer_pending_ = true;
        answer_stx_ = frame_[0] == kSTX;
        transmission_index_ = 0;
        transmit();
      }
      break;
    case Reaction::kNak:
      write_line({kNAK});
      break;
    case Reaction::kSilence:
      break;
    case Reaction::kStray:
      write_line(std::vector<uint8_t>(reaction.stray_count, reaction.stray_byte));
      break;
  }
}

void VirtualPinPad::transmit() {
  Transmission transmission;
  if (!current_.transmissions.empty()) {
    transmission =
        current_.transmissions[std::min(transmission_index_, current_.transmissions.size() - 1)];
  }
  ++transmission_index_;
  std::vector<uint8_t> packet = make_packet(current_.answer, answer_stx_);
  switch (transmission.kind) {
    case Transmission::kGood:
      write_line(packet);
      break;
    case Transmission::kBadCheck:
      packet.back() ^= 0x01;
      write_line(packet);
      break;
    case Transmission::kOtherFraming:
      write_line(make_packet(current_.answer, !answer_stx_));
      break;
    case Transmission::kGap:
    case Transmission::kUnplug: {
      const size_t half = options_.gap_at > 0 ? std::min(options_.gap_at, packet.size())
                                              : std::max<size_t>(2, packet.size() / 2);
      write_line(std::vector<uint8_t>(packet.begin(), packet.begin() + static_cast<long>(half)));
      queue({transmission.kind == Transmission::kGap ? Output::kPause : Output::kUnplug, 0});
      write_line(std::vector<uint8_t>(packet.begin() + static_cast<long>(half), packet.end()));
      break;
    }
    case Transmission::kNoEnd: {
      std::vector<uint8_t> bytes(1 + options_.no_end_length, 'X');
      bytes[0] = packet[0];
      write_line(bytes);
      break;
    }
    case Transmission::kSilence:
      break;
    case Transmission::kRaw:
      write_line(transmission.raw_bytes);
      break;
  }
}

}  // namespace pdvkit_sim
