// The pad's side of a recorded trace, played on a pseudo-terminal.
#include "pinpad-sim/replay_pad.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "link/frame.h"
#include "platform/posix/retry.h"
#include "trace/card_mask.h"
#include "trace/link_text.h"

namespace pdvkit_tools {
namespace {

using Clock = std::chrono::steady_clock;

// How long the replay waits for the host's ACK or NAK that came next in the trace, and for the
// host to take what the pad writes.
constexpr int kHostStepWaitMs = 5000;
// The longest pause played, in microseconds: the script's longest at the slowest speed.
constexpr double kLongestPauseUs = static_cast<double>(kMaxReplayDelayMs) * 1000.0 * 100.0;

int ms_until(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

ReplayPad::ReplayPad(ReplayScript script, double speed)
    : script_(std::move(script)), speed_(speed > 0 ? speed : 1.0) {
  char name[128];
  termios raw;
  memset(&raw, 0, sizeof raw);
  cfmakeraw(&raw);
  int master = -1;
  if (openpty(&master, &slave_fd_, name, &raw, nullptr) != 0) {
    error_ = std::string("openpty: ") + strerror(errno);
    return;
  }
  // The terminal side stays open here, so the line stays up while the host closes and reopens it.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // Writes wait in poll, where stop() can end them, never in write.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
  if (pipe(wake_) != 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    close(master);
    return;
  }
  device_path_ = name;
  master_fd_ = master;
}

ReplayPad::~ReplayPad() {
  stop();
  for (int fd : {master_fd_, slave_fd_, wake_[0], wake_[1]}) {
    if (fd >= 0) close(fd);
  }
}

bool ReplayPad::start() {
  if (!ok() || thread_.joinable()) return false;
  thread_ = std::thread([this] { serve(); });
  return true;
}

void ReplayPad::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  const char wake = 1;
  (void)!write(wake_[1], &wake, 1);
  thread_.join();
}

Bytes ReplayPad::next_host_unit(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // A packet is whole with the check character after its end character; any other byte is a
    // unit of its own.
    if (!inbox_.empty()) {
      // No packet of the trace is longer than its cut, so no end is looked for beyond it.
      const size_t length =
          pdvkit::link::is_start(inbox_[0])
              ? pdvkit::link::frame_length_of([this](size_t i) { return inbox_[i]; },
                                              std::min(inbox_.size(), kMaxReplayUnit))
              : 1;
      if (length > 0) {
        Bytes unit(inbox_.begin(), inbox_.begin() + static_cast<long>(length));
        inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<long>(length));
        return unit;
      }
    }
    if (stopping_) return Bytes();
    // What is left is a packet begun and not ended. One that pauses for longer than a frame's
    // bytes may, or that runs past the cut, is broken and dropped, so that a command sent after
    // it is taken on its own.
    const bool begun = !inbox_.empty();
    const Clock::time_point cut =
        last_host_byte_ + std::chrono::milliseconds(pdvkit::link::kFrameBytePauseMs);
    if (begun && (inbox_.size() >= kMaxReplayUnit || ms_until(cut) == 0)) {
      inbox_.clear();
      continue;
    }
    pollfd fds[2] = {{master_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int wait = timeout_ms < 0 ? -1 : ms_until(deadline);
    if (timeout_ms >= 0 && wait == 0) return Bytes();
    if (begun && (wait < 0 || ms_until(cut) < wait)) wait = ms_until(cut);
    if (poll(fds, 2, wait) <= 0) {
      if (timeout_ms >= 0 && ms_until(deadline) == 0) return Bytes();
      continue;
    }
    if (fds[1].revents != 0) return Bytes();
    uint8_t buffer[512];
    const ssize_t n = read(master_fd_, buffer, sizeof buffer);
    if (n > 0) {
      inbox_.insert(inbox_.end(), buffer, buffer + n);
      last_host_byte_ = Clock::now();
    } else {
      usleep(20000);  // the host has the line closed: a pty master reads EIO until it reopens
    }
  }
}

bool ReplayPad::write_unit(const Bytes &bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (stopping_) return false;
    pollfd fds[2] = {{master_fd_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
    const int ready =
        pdvkit::platform::retry_on_eintr([&] { return poll(fds, 2, kHostStepWaitMs); });
    // Stopped, or a host that has taken nothing for that long: the rest of the unit is dropped.
    if (ready <= 0 || fds[1].revents != 0) return false;
    if ((fds[0].revents & POLLOUT) == 0) return false;
    const ssize_t n = pdvkit::platform::retry_on_eintr(
        [&] { return write(master_fd_, bytes.data() + at, bytes.size() - at); });
    if (n > 0) {
      at += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN) {
      return false;
    }
  }
  return true;
}

bool ReplayPad::play(const ReplayResponse &response, Bytes *next_command) {
  Clock::time_point last = Clock::now();
  for (const ReplayStep &step : response) {
    // The script holds no pause longer than its bound; the bound here keeps the conversion in
    // range whatever it is given.
    double pause_us = static_cast<double>(step.delay_ms) * 1000.0 / speed_;
    if (!(pause_us >= 0)) pause_us = 0;
    if (pause_us > kLongestPauseUs) pause_us = kLongestPauseUs;
    const auto delay = std::chrono::microseconds(static_cast<int64_t>(pause_us));
    if (step.from_pad) {
      // The pause before the pad spoke, unless the host sends a new command meanwhile; other
      // bytes from the host do not shorten it.
      const Clock::time_point when = last + std::chrono::duration_cast<Clock::duration>(delay);
      for (Bytes unit = next_host_unit(ms_until(when)); !unit.empty();
           unit = next_host_unit(ms_until(when))) {
        if (pdvkit::link::is_start(unit[0])) {
          *next_command = unit;
          return true;
        }
      }
      if (stopping_) return false;
      if (!write_unit(step.bytes)) return false;
      last = Clock::now();
      continue;
    }
    // The host's ACK or NAK that came next; whatever the host sends stands for it.
    const Bytes unit = next_host_unit(kHostStepWaitMs);
    if (unit.empty()) return false;
    if (pdvkit::link::is_start(unit[0])) {
      *next_command = unit;
      return true;
    }
    last = Clock::now();
  }
  return false;
}

void ReplayPad::serve() {
  Bytes command;
  while (!stopping_) {
    if (command.empty()) command = next_host_unit(-1);
    if (command.empty() || !pdvkit::link::is_start(command[0])) {
      command.clear();
      continue;
    }
    const ReplayKey *key = script_.find(command);
    if (key == nullptr) {
      const ReplayKey masked = replay_key(command, pdvkit::trace::kMaskRule);
      fprintf(stderr, "pinpad-sim: not in the trace, no answer: %s\n",
              pdvkit::link_text::format_event(pdvkit::link_text::Direction::kHostToPad,
                                              masked.packet.data(), masked.packet.size())
                  .c_str());
      command.clear();
      continue;
    }
    // Each copy of the command in the trace in turn, then from the first again.
    const std::vector<ReplayResponse> &copies = script_.responses.at(*key);
    size_t &copy = played_[*key];
    const ReplayResponse &response = copies[copy % copies.size()];
    ++copy;
    command.clear();
    play(response, &command);
  }
}

}  // namespace pdvkit_tools
