// COM ports on Linux: a tty device behind the SerialDevice contract.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>

#include "platform/device_open.h"
#include "platform/network_line.h"
#include "platform/network_name.h"
#include "platform/platform.h"
#include "platform/posix/device_path.h"
#include "platform/posix/open_errors.h"
#include "platform/posix/retry.h"
#include "platform/posix/termios_settings.h"
#include "platform/write_limit.h"

namespace pdvkit {
namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long the reader rests between looks at a device that has gone away (a USB adapter
// unplugged, the far side of a pty closed): such a device polls readable for ever and every read
// fails, so without the rest the reader would spin.
constexpr int kVanishedBackoffMs = 200;

// Character-device majors of pty slaves (/dev/pts/N).
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

// Errors with which a tty fails once its device has gone (an adapter unplugged, the far side of
// a pty closed). The device counts as gone until input comes from it again: a pty whose far side
// is reopened, or an adapter that comes back under the same node, answers once more.
bool is_gone_error(int error) {
  return error == EIO || error == ENXIO || error == ENODEV;
}

class TtyDevice final : public SerialDevice {
 public:
  TtyDevice(int fd, int wake_read, int wake_write, bool is_pty)
      : fd_(fd), wake_read_(wake_read), wake_write_(wake_write), is_pty_(is_pty) {}

  ~TtyDevice() override {
    // The exclusive mode belongs to the tty, not to this descriptor: a pty slave keeps it for as
    // long as its master is open, so it is dropped by hand. Closing drops the lock.
    (void)ioctl(fd_, TIOCNXCL);
    close(fd_);
    close(wake_read_);
    close(wake_write_);
  }

  bool get_state(LineSettings &settings) override {
    termios tio;
    if (tcgetattr(fd_, &tio) != 0) return false;
    // What was last set, once something was: termios cannot hold all of it (DSR flow, the DTR
    // and RTS modes, the error character), and a pty reports 8 data bits and no parity whatever
    // it was given.
    settings = have_settings_ ? settings_ : line_settings_from_termios(tio);
    return true;
  }

  bool set_state(const LineSettings &settings) override {
    termios tio;
    if (tcgetattr(fd_, &tio) != 0) return false;
    if (!apply_line_settings(settings, &tio)) return false;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0 && !pty_took_the_rest(tio)) return false;

    // DTR and RTS follow their modes where the device has modem lines. A pty has none and
    // refuses these requests, which is no failure of the settings.
    const ModemLines lines = modem_lines_for(settings);
    (void)set_modem_line(TIOCM_DTR, lines.raise_dtr);
    if (lines.drive_rts) (void)set_modem_line(TIOCM_RTS, lines.raise_rts);

    settings_ = settings;
    have_settings_ = true;
    return true;
  }

  bool set_event_mask(uint32_t mask) override {
    event_mask_.store(mask);
    return true;
  }

  // Reads always return at once with what is queued (descriptor opened non-blocking); the other
  // read time-outs are not offered.
  bool set_timeouts(const CommTimeouts &timeouts) override { return write_limit_.take(timeouts); }

  // The kernel's tty queues have a fixed size.
  bool set_queue_sizes(uint32_t /*input*/, uint32_t /*output*/) override { return true; }

  bool read(uint8_t *buffer, uint32_t capacity, uint32_t *count) override {
    *count = 0;
    if (released_.load()) return false;
    const ssize_t n = retry_on_eintr([&] { return ::read(fd_, buffer, capacity); });
    if (n > 0) {
      *count = static_cast<uint32_t>(n);
      gone_.store(false);
      return true;
    }
    if (n == 0) {
      // A tty in non-canonical mode with VMIN 0 reads 0 when nothing is queued, but also for ever
      // once the far side has hung up; poll tells them apart.
      if (hung_up()) mark_gone();
      return true;
    }
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) return true;
    if (is_gone_error(error)) mark_gone();
    return false;
  }

  bool write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    *written = 0;
    if (released_.load()) {
      errno = EIO;  // as the tty answered once it had gone
      return false;
    }
    const uint64_t limit_ms = write_limit_.limit_ms(length);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    uint32_t total = 0;
    while (total < length) {
      const ssize_t n =
          retry_on_eintr([&] { return ::write(fd_, buffer + total, length - total); });
      if (n > 0) {
        total += static_cast<uint32_t>(n);
        continue;
      }
      const int error = n < 0 ? errno : EAGAIN;
      if (error != EAGAIN && error != EWOULDBLOCK) {
        if (is_gone_error(error)) mark_gone();
        *written = total;
        return false;
      }
      // The output queue is full: wait for room, no longer than the write's time-out. The wait
      // left is worked out again after an interruption; a deadline that has passed meanwhile
      // polls without waiting.
      const auto wait_ms = [&] {
        if (limit_ms == 0) return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
      };
      if (wait_ms() == 0) break;
      pollfd out = {fd_, POLLOUT, 0};
      const int ready = retry_on_eintr([&] { return poll(&out, 1, wait_ms()); });
      if (ready < 0) {
        *written = total;
        return false;
      }
      if (ready == 0) break;
      if ((out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (out.revents & POLLOUT) == 0) {
        *written = total;
        return false;
      }
    }
    *written = total;
    return true;
  }

  bool wait_comm_event(uint32_t *events) override {
    *events = 0;
    if ((event_mask_.load() & kEvRxChar) == 0) return false;
    if (vanished_.load()) {
      rest_on_wake();
      vanished_.store(false);
      return false;
    }
    switch (wait_readable()) {
      case Readiness::kInput:
        *events = kEvRxChar;
        return true;
      case Readiness::kWoken:
        return false;
      case Readiness::kGone:
        mark_gone();
        return false;
      case Readiness::kError:
        return false;
    }
    return false;
  }

  bool purge(uint32_t flags) override {
    const bool rx = (flags & kPurgeRxClear) != 0;
    const bool tx = (flags & kPurgeTxClear) != 0;
    if (!rx && !tx) return true;
    return tcflush(fd_, rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH)) == 0;
  }

  bool escape(uint32_t code) override {
    switch (code) {
      case kEscSetXoff:
        return tcflow(fd_, TCOOFF) == 0;
      case kEscSetXon:
        return tcflow(fd_, TCOON) == 0;
      case kEscSetRts:
      case kEscClrRts:
        return set_modem_line(TIOCM_RTS, code == kEscSetRts);
      case kEscSetDtr:
      case kEscClrDtr:
        return set_modem_line(TIOCM_DTR, code == kEscSetDtr);
      case kEscSetBreak:
        return ioctl(fd_, TIOCSBRK) == 0;
      case kEscClrBreak:
        return ioctl(fd_, TIOCCBRK) == 0;
      default:
        return false;  // RESETDEV and unknown codes: nothing to do on a tty
    }
  }

  // TIOCOUTQ counts what the kernel and the driver still hold; a pty reports 0 at once, whatever
  // the far side has not read yet.
  bool output_queued(uint32_t *count) override {
    *count = 0;
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return false;
    *count = queued > 0 ? static_cast<uint32_t>(queued) : 0;
    return true;
  }

  bool has_vanished() override { return gone_.load(); }

  bool confirm_present() override {
    if (released_.load()) return false;
    if (hung_up()) mark_gone();
    return !gone_.load();
  }

  bool get_modem_status(uint32_t *status) override {
    *status = 0;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return false;
    if ((lines & TIOCM_CTS) != 0) *status |= kModemCtsOn;
    if ((lines & TIOCM_DSR) != 0) *status |= kModemDsrOn;
    if ((lines & TIOCM_RNG) != 0) *status |= kModemRingOn;
    if ((lines & TIOCM_CAR) != 0) *status |= kModemRlsdOn;
    return true;
  }

  void wait_before_read() override {
    // A released device is /dev/null now, which polls readable for ever: the reader only rests.
    if (released_.load()) {
      rest_on_wake();
      return;
    }
    if (vanished_.load()) {
      rest_on_wake();
      // Look again afterwards: a device that came back (or a pty whose far side was reopened)
      // is read normally.
      vanished_.store(false);
      return;
    }
    const Readiness readiness = wait_readable();
    if (readiness == Readiness::kGone) mark_gone();
    if (readiness == Readiness::kError) vanished_.store(true);
  }

  void wake_reader() override {
    const uint8_t byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    ssize_t ignored = ::write(wake_write_, &byte, 1);
    (void)ignored;
  }

  void wake_caller() override {
    // A signal handler may be the caller: errno is the interrupted code's.
    const int saved = errno;
    caller_wake_.store(true);
    wake_reader();
    errno = saved;
  }

  bool take_caller_wake() override { return caller_wake_.exchange(false); }

  void release_on_departure() override { release_on_departure_.store(true); }

 private:
  enum class Readiness { kInput, kWoken, kGone, kError };

  // Blocks until the tty has input, has hung up, or wake_reader was called.
  Readiness wait_readable() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    // With no time-out, poll returns only when something is ready or it failed.
    if (retry_on_eintr([&] { return poll(fds, 2, -1); }) < 0) return Readiness::kError;
    if ((fds[1].revents & POLLIN) != 0) {
      drain_wake();
      return Readiness::kWoken;
    }
    // Input still queued is read first; the read that follows it fails or finds nothing.
    if ((fds[0].revents & POLLIN) != 0) return Readiness::kInput;
    return Readiness::kGone;
  }

  // The back-off for a vanished device: sleeps on the wake-up pipe alone.
  void rest_on_wake() {
    pollfd wake = {wake_read_, POLLIN, 0};
    if (retry_on_eintr([&] { return poll(&wake, 1, kVanishedBackoffMs); }) > 0) drain_wake();
  }

  void drain_wake() {
    uint8_t sink[64];
    while (::read(wake_read_, sink, sizeof sink) > 0) {
    }
  }

  // A refused tcsetattr on a pty is no failure when everything but the framing was taken: a pty
  // carries bytes as they are.
  bool pty_took_the_rest(const termios &wanted) {
    termios now;
    return is_pty_ && tcgetattr(fd_, &now) == 0 && same_but_framing(wanted, now);
  }

  // POLLHUP, a read of 0 bytes on a hung-up tty, or EIO: the device has gone. `vanished_` makes
  // the reader rest and look again; `gone_` stays until input comes again and ends the waits for
  // input at once.
  void mark_gone() {
    vanished_.store(true);
    gone_.store(true);
    if (release_on_departure_.load()) release();
  }

  // The tty is let go at once: a USB adapter that comes back while its node is held gets a new
  // number. The descriptor's number is not freed but made /dev/null, so that a call of another
  // thread that is using it can never reach a file opened since under the same number. Either
  // thread may come here; errno is the caller's.
  void release() {
    if (released_.exchange(true)) return;
    const int saved = errno;
    (void)ioctl(fd_, TIOCNXCL);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      (void)dup3(null, fd_, O_CLOEXEC);  // closes the tty, and with it the lock
      close(null);
    }
    errno = saved;
  }

  bool hung_up() {
    pollfd probe = {fd_, POLLIN, 0};
    return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  bool set_modem_line(int line, bool on) {
    int bits = line;
    return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
  }

  const int fd_;
  const int wake_read_;
  const int wake_write_;
  const bool is_pty_;
  // Used by the caller's thread only (get_state, set_state and the handshakes run there).
  LineSettings settings_{};
  bool have_settings_ = false;
  std::atomic<uint32_t> event_mask_{0};
  WriteLimit write_limit_;
  std::atomic<bool> vanished_{false};
  std::atomic<bool> gone_{false};
  std::atomic<bool> caller_wake_{false};
  std::atomic<bool> release_on_departure_{false};
  std::atomic<bool> released_{false};  // the descriptor is /dev/null now
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler stores it");
};

// Opens the tty at `path` exclusively; null, with the failure recorded, when it cannot be.
SerialDevice *open_tty(const char *path) {
  // What is plainly not a character device (a file, a FIFO, a folder) is not opened at all: an
  // open of a FIFO would count as its reader or writer.
  struct stat named;
  if (stat(path, &named) == 0 && !S_ISCHR(named.st_mode)) {
    record_tty_open_failure(path, TtyOpenStep::kTerminal, ENOTTY);
    return nullptr;
  }
  // Non-blocking: open does not wait for carrier, and reads return at once.
  const int fd =
      retry_on_eintr([&] { return open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) {
    record_tty_open_failure(path, TtyOpenStep::kOpen, errno);
    return nullptr;
  }
  // TIOCEXCL keeps other processes out but is ignored for root, and does not stop this process
  // from opening the device again; the lock covers both. What is not a terminal is refused
  // before it is locked.
  TtyOpenStep step = TtyOpenStep::kTerminal;
  int wake[2];
  bool ready = isatty(fd) != 0;
  if (ready) {
    step = TtyOpenStep::kLock;
    ready = flock(fd, LOCK_EX | LOCK_NB) == 0;
  }
  if (ready) {
    step = TtyOpenStep::kOther;
    ready = ioctl(fd, TIOCEXCL) == 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0;
  }
  if (!ready) {
    const int error = errno;  // close must not change it
    close(fd);
    record_tty_open_failure(path, step, error);
    return nullptr;
  }
  struct stat info;
  const bool is_pty = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                      major(info.st_rdev) >= kPtySlaveMajorFirst &&
                      major(info.st_rdev) <= kPtySlaveMajorLast;
  SerialDevice *device = new (std::nothrow) TtyDevice(fd, wake[0], wake[1], is_pty);
  if (device == nullptr) {
    close(fd);
    close(wake[0]);
    close(wake[1]);
    record_tty_open_failure(path, TtyOpenStep::kOther, ENOMEM);
  }
  return device;
}

}  // namespace

SerialDevice *open_system_serial_device(uint8_t port) {
  char path[kDeviceNameSize];
  if (!device_path(port, path, sizeof path)) {
    char variable[32];
    snprintf(variable, sizeof variable, "PDVKIT_COM%u", static_cast<unsigned>(port));
    const char *configured = getenv(variable);
    if (configured != nullptr && configured[0] != '\0') {
      record_open_failure(OpenReason::kBadArgument, 0, "the path in the variable is too long");
    } else {
      char detail[64];
      snprintf(detail, sizeof detail, "set %s to its device", variable);
      record_open_failure(OpenReason::kNotFound, 0, detail);
    }
    return nullptr;
  }
  // PDVKIT_COM<n> may name a pad behind a device server.
  return is_network_name(path) ? open_network_device(path) : open_tty(path);
}

SerialDevice *open_named_serial_device(const char *name) {
  return open_tty(name);
}

}  // namespace platform
}  // namespace pdvkit
