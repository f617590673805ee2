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
  stopping_ = true;  // also ends a paced write early
  const char wake = 1;
  ssize_t ignored = write(wake_write_, &wake, 1);
  (void)ignored;
  thread_.join();
  running_ = false;
  char drain[16];
  while (read(wake_read_, drain, sizeof drain) > 0) {
  }
}

void VirtualPinPad::serve() {
  while (!stopping_) {
    if (!read_host(-1)) break;
    while (!inbox_.empty() && !stopping_) {
      InboxByte next = inbox_.front();
      inbox_.pop_front();
      handle_byte(next.byte, next.when);
    }
  }
}

bool VirtualPinPad::read_host(int timeout_ms) {
  pollfd fds[2] = {{master_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
  int ready = poll(fds, 2, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) return true;
    stopping_ = true;
    return false;
  }
  if (fds[1].revents != 0) {
    stopping_ = true;
    return false;
  }
  if ((fds[0].revents & POLLIN) != 0) {
    uint8_t buffer[512];
    ssize_t n = read(master_fd_, buffer, sizeof buffer);
    Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) {
      line_.record(buffer[i], true, now);
      inbox_.push_back({buffer[i], now});
    }
  } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
    // No terminal side is open (cannot happen while slave_fd_ is held); do not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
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
      write_line({reaction.stray_byte});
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
      send_gapped(packet);
      break;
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

void VirtualPinPad::send_gapped(const std::vector<uint8_t> &packet) {
  const size_t half = std::max<size_t>(2, packet.size() / 2);
  write_line(std::vector<uint8_t>(packet.begin(), packet.begin() + half));
  // A host that gives up on the stalled packet NAKs it; the pad then abandons the rest and
  // answers the NAK with its next transmission.
  const size_t seen = inbox_.size();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options_.gap_ms);
  while (!stopping_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    read_host(static_cast<int>(left.count()) + 1);
  }
  for (size_t i = seen; i < inbox_.size(); ++i) {
    if (inbox_[i].byte == kNAK) return;
  }
  write_line(std::vector<uint8_t>(packet.begin() + half, packet.end()));
}

void VirtualPinPad::write_line(const std::vector<uint8_t> &bytes) {
  Clock::time_point slot = Clock::now();
  size_t done = 0;
  while (done < bytes.size() && !stopping_) {
    if (options_.paced) std::this_thread::sleep_until(slot);
    const size_t chunk = options_.paced ? 1 : bytes.size() - done;
    ssize_t n = write(master_fd_, bytes.data() + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The host is not reading and the terminal's queue is full: wait a little, never forever,
      // so that Stop can always end the thread.
      pollfd out = {master_fd_, POLLOUT, 0};
      if (poll(&out, 1, 1000) <= 0) return;
      continue;
    }
    if (n <= 0) return;
    Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) line_.record(bytes[done + static_cast<size_t>(i)], false, now);
    done += static_cast<size_t>(n);
    slot += kCharacterTime;
  }
}

}  // namespace pdvkit_sim
