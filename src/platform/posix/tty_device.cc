// COM ports on Linux: a tty device behind the SerialDevice contract.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"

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

constexpr uint32_t kDtrControlEnable = 1;
constexpr uint32_t kRtsControlEnable = 1;
constexpr uint32_t kRtsControlHandshake = 2;

struct SpeedEntry {
  uint32_t baud;
  speed_t code;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCode(uint32_t baud, speed_t *code) {
  for (const SpeedEntry &entry : kSpeeds) {
    if (entry.baud == baud) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

uint32_t SpeedBaud(speed_t code) {
  for (const SpeedEntry &entry : kSpeeds) {
    if (entry.code == code) return entry.baud;
  }
  return 0;
}

// Errors after which the device will never answer again.
bool IsGoneError(int error) {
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

  bool GetState(LineSettings &settings) override {
    termios tio;
    if (tcgetattr(fd_, &tio) != 0) return Fail(errno);
    if (have_settings_) {
      // What was last set. termios cannot hold all of it (DSR flow, the DTR and RTS modes, the
      // error character), and a pty reports 8 data bits and no parity whatever it was given.
      settings = settings_;
      return true;
    }
    std::memset(&settings, 0, sizeof settings);
    settings.length = sizeof settings;
    settings.baud_rate = SpeedBaud(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
      case CS5:
        settings.byte_size = 5;
        break;
      case CS6:
        settings.byte_size = 6;
        break;
      case CS7:
        settings.byte_size = 7;
        break;
      default:
        settings.byte_size = 8;
        break;
    }
    if ((tio.c_cflag & PARENB) == 0) {
      settings.parity = 0;
    } else if ((tio.c_cflag & CMSPAR) != 0) {
      settings.parity = (tio.c_cflag & PARODD) != 0 ? 3 : 4;
    } else {
      settings.parity = (tio.c_cflag & PARODD) != 0 ? 1 : 2;
    }
    settings.stop_bits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 0;
    uint32_t flags = line_flags::kBinary;
    if ((tio.c_iflag & INPCK) != 0) flags |= line_flags::kParity;
    if ((tio.c_cflag & CRTSCTS) != 0) {
      flags |= line_flags::kOutxCtsFlow | (kRtsControlHandshake << line_flags::kRtsControlShift);
    }
    if ((tio.c_iflag & IXON) != 0) flags |= line_flags::kOutX;
    if ((tio.c_iflag & IXOFF) != 0) flags |= line_flags::kInX;
    settings.flags = flags;
    settings.xon_char = static_cast<char>(tio.c_cc[VSTART]);
    settings.xoff_char = static_cast<char>(tio.c_cc[VSTOP]);
    return true;
  }

  bool SetState(const LineSettings &settings) override {
    termios tio;
    if (tcgetattr(fd_, &tio) != 0) return Fail(errno);
    speed_t speed;
    if (!SpeedCode(settings.baud_rate, &speed)) return Fail(EINVAL);

    tcflag_t size_bits;
    switch (settings.byte_size) {
      case 5:
        size_bits = CS5;
        break;
      case 6:
        size_bits = CS6;
        break;
      case 7:
        size_bits = CS7;
        break;
      case 8:
        size_bits = CS8;
        break;
      default:
        return Fail(EINVAL);
    }
    tcflag_t parity_bits;
    switch (settings.parity) {
      case 0:
        parity_bits = 0;
        break;
      case 1:
        parity_bits = PARENB | PARODD;
        break;
      case 2:
        parity_bits = PARENB;
        break;
      case 3:
        parity_bits = PARENB | CMSPAR | PARODD;
        break;
      case 4:
        parity_bits = PARENB | CMSPAR;
        break;
      default:
        return Fail(EINVAL);
    }
    tcflag_t stop_bits;
    switch (settings.stop_bits) {
      case 0:
        stop_bits = 0;
        break;
      // With 5 data bits the two-stop-bit setting sends one and a half.
      case 1:
        if (settings.byte_size != 5) return Fail(EINVAL);
        stop_bits = CSTOPB;
        break;
      case 2:
        stop_bits = CSTOPB;
        break;
      default:
        return Fail(EINVAL);
    }

    const uint32_t flags = settings.flags;
    const uint32_t rts_mode = (flags & line_flags::kRtsControlMask) >> line_flags::kRtsControlShift;
    const uint32_t dtr_mode = (flags & line_flags::kDtrControlMask) >> line_flags::kDtrControlShift;

    // Raw: no line editing, echo, signals, character translation or output processing.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= size_bits | parity_bits | stop_bits | CLOCAL | CREAD;
    if ((flags & line_flags::kParity) != 0 && settings.parity != 0) tio.c_iflag |= INPCK;
    // One flag covers both directions: CTS gating output and RTS signalling input room.
    if ((flags & line_flags::kOutxCtsFlow) != 0 || rts_mode == kRtsControlHandshake) {
      tio.c_cflag |= CRTSCTS;
    }
    if ((flags & line_flags::kOutX) != 0) tio.c_iflag |= IXON;
    if ((flags & line_flags::kInX) != 0) tio.c_iflag |= IXOFF;
    if (settings.xon_char != 0) tio.c_cc[VSTART] = static_cast<cc_t>(settings.xon_char);
    if (settings.xoff_char != 0) tio.c_cc[VSTOP] = static_cast<cc_t>(settings.xoff_char);
    // Reads return at once with what is queued.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0 && !PtyTookTheRest(tio)) return Fail(errno);

    // DTR and RTS follow their modes where the device has modem lines. A pty has none and
    // refuses these requests, which is no failure of the settings.
    SetModemLine(TIOCM_DTR, dtr_mode == kDtrControlEnable || dtr_mode == 2);
    if (rts_mode != kRtsControlHandshake) SetModemLine(TIOCM_RTS, rts_mode == kRtsControlEnable);

    settings_ = settings;
    have_settings_ = true;
    return true;
  }

  bool SetEventMask(uint32_t mask) override {
    event_mask_.store(mask);
    return true;
  }

  bool SetTimeouts(const CommTimeouts &timeouts) override {
    // Reads always return at once with what is queued (descriptor opened non-blocking); the
    // other read time-outs are not offered.
    if (timeouts.read_interval != kInfinite || timeouts.read_total_multiplier != 0 ||
        timeouts.read_total_constant != 0) {
      return Fail(EINVAL);
    }
    write_multiplier_.store(timeouts.write_total_multiplier);
    write_constant_.store(timeouts.write_total_constant);
    return true;
  }

  // The kernel's tty queues have a fixed size.
  bool SetQueueSizes(uint32_t /*input*/, uint32_t /*output*/) override { return true; }

  bool Read(uint8_t *buffer, uint32_t capacity, uint32_t *count) override {
    *count = 0;
    for (;;) {
      ssize_t n = read(fd_, buffer, capacity);
      if (n > 0) {
        *count = static_cast<uint32_t>(n);
        return true;
      }
      if (n == 0) {
        // A tty in non-canonical mode with VMIN 0 reads 0 when nothing is queued, but also for
        // ever once the far side has hung up; poll tells them apart.
        if (HungUp()) vanished_.store(true);
        return true;
      }
      const int error = errno;
      if (error == EINTR) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) return true;
      if (IsGoneError(error)) vanished_.store(true);
      return Fail(error);
    }
  }

  bool Write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    *written = 0;
    const uint64_t limit_ms =
        static_cast<uint64_t>(write_multiplier_.load()) * length + write_constant_.load();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    uint32_t total = 0;
    while (total < length) {
      ssize_t n = write(fd_, buffer + total, length - total);
      if (n > 0) {
        total += static_cast<uint32_t>(n);
        continue;
      }
      const int error = n < 0 ? errno : EAGAIN;
      if (error == EINTR) continue;
      if (error != EAGAIN && error != EWOULDBLOCK) {
        *written = total;
        return Fail(error);
      }
      // The output queue is full: wait for room, no longer than the write's time-out.
      int wait_ms = -1;
      if (limit_ms != 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        wait_ms = static_cast<int>(left.count());
      }
      pollfd out = {fd_, POLLOUT, 0};
      int ready = poll(&out, 1, wait_ms);
      if (ready < 0 && errno != EINTR) {
        *written = total;
        return Fail(errno);
      }
      if (ready == 0) break;
      if ((out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (out.revents & POLLOUT) == 0) {
        *written = total;
        return Fail(EIO);
      }
    }
    *written = total;
    return true;
  }

  bool WaitCommEvent(uint32_t *events) override {
    *events = 0;
    if ((event_mask_.load() & kEvRxChar) == 0) return Fail(EINVAL);
    if (vanished_.load()) {
      RestOnWake();
      vanished_.store(false);
      return Fail(EIO);
    }
    switch (WaitReadable()) {
      case Readiness::kInput:
        *events = kEvRxChar;
        return true;
      case Readiness::kWoken:
        return Fail(EINTR);
      case Readiness::kGone:
        vanished_.store(true);
        return Fail(EIO);
      case Readiness::kError:
        return false;
    }
    return false;
  }

  bool Purge(uint32_t flags) override {
    const bool rx = (flags & kPurgeRxClear) != 0;
    const bool tx = (flags & kPurgeTxClear) != 0;
    if (!rx && !tx) return true;
    if (tcflush(fd_, rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH)) != 0) return Fail(errno);
    return true;
  }

  bool Escape(uint32_t code) override {
    int result;
    switch (code) {
      case kEscSetXoff:
        result = tcflow(fd_, TCOOFF);
        break;
      case kEscSetXon:
        result = tcflow(fd_, TCOON);
        break;
      case kEscSetRts:
        return ChangeModemLine(TIOCMBIS, TIOCM_RTS);
      case kEscClrRts:
        return ChangeModemLine(TIOCMBIC, TIOCM_RTS);
      case kEscSetDtr:
        return ChangeModemLine(TIOCMBIS, TIOCM_DTR);
      case kEscClrDtr:
        return ChangeModemLine(TIOCMBIC, TIOCM_DTR);
      case kEscSetBreak:
        result = ioctl(fd_, TIOCSBRK);
        break;
      case kEscClrBreak:
        result = ioctl(fd_, TIOCCBRK);
        break;
      default:
        return Fail(EINVAL);  // RESETDEV and unknown codes: nothing to do on a tty
    }
    if (result != 0) return Fail(errno);
    return true;
  }

  bool GetModemStatus(uint32_t *status) override {
    *status = 0;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return Fail(errno);
    if ((lines & TIOCM_CTS) != 0) *status |= kModemCtsOn;
    if ((lines & TIOCM_DSR) != 0) *status |= kModemDsrOn;
    if ((lines & TIOCM_RNG) != 0) *status |= kModemRingOn;
    if ((lines & TIOCM_CAR) != 0) *status |= kModemRlsdOn;
    return true;
  }

  void WaitForInput() override {
    if (vanished_.load()) {
      RestOnWake();
      // Look again afterwards: a device that came back (or a pty whose far side was reopened)
      // is read normally.
      vanished_.store(false);
      return;
    }
    const Readiness readiness = WaitReadable();
    if (readiness == Readiness::kGone || readiness == Readiness::kError) vanished_.store(true);
  }

  void WakeReader() override {
    const uint8_t byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    ssize_t ignored = write(wake_write_, &byte, 1);
    (void)ignored;
  }

 private:
  enum class Readiness { kInput, kWoken, kGone, kError };

  bool Fail(int error) {
    last_error_ = error;
    return false;
  }

  // Blocks until the tty has input, has hung up, or WakeReader was called.
  Readiness WaitReadable() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    for (;;) {
      int ready = poll(fds, 2, -1);
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) {
        last_error_ = errno;
        return Readiness::kError;
      }
    }
    if ((fds[1].revents & POLLIN) != 0) {
      DrainWake();
      return Readiness::kWoken;
    }
    // Input still queued is read first; the read that follows it fails or finds nothing.
    if ((fds[0].revents & POLLIN) != 0) return Readiness::kInput;
    return Readiness::kGone;
  }

  // The back-off for a vanished device: sleeps on the wake-up pipe alone.
  void RestOnWake() {
    pollfd wake = {wake_read_, POLLIN, 0};
    int ready;
    do {
      ready = poll(&wake, 1, kVanishedBackoffMs);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0) DrainWake();
  }

  void DrainWake() {
    uint8_t sink[64];
    while (read(wake_read_, sink, sizeof sink) > 0) {
    }
  }

  // A pty carries bytes as they are: the kernel keeps it at 8 data bits without parity whatever
  // it is given, and the C library then reports the whole request as refused. On a pty that is
  // no failure, provided everything else was taken.
  bool PtyTookTheRest(const termios &wanted) {
    const int error = errno;
    termios now;
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR;
    const bool took = is_pty_ && tcgetattr(fd_, &now) == 0 && now.c_iflag == wanted.c_iflag &&
                      now.c_oflag == wanted.c_oflag && now.c_lflag == wanted.c_lflag &&
                      (now.c_cflag & ~framing) == (wanted.c_cflag & ~framing) &&
                      cfgetospeed(&now) == cfgetospeed(&wanted) &&
                      now.c_cc[VMIN] == wanted.c_cc[VMIN] && now.c_cc[VTIME] == wanted.c_cc[VTIME];
    errno = error;
    return took;
  }

  bool HungUp() {
    pollfd probe = {fd_, POLLIN, 0};
    return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  bool ChangeModemLine(unsigned long request, int line) {
    if (ioctl(fd_, request, &line) != 0) return Fail(errno);
    return true;
  }

  void SetModemLine(int line, bool on) {
    int bits = line;
    (void)ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
  }

  const int fd_;
  const int wake_read_;
  const int wake_write_;
  const bool is_pty_;
  // Used by the caller's thread only (GetState, SetState and the handshakes run there).
  LineSettings settings_{};
  bool have_settings_ = false;
  std::atomic<uint32_t> event_mask_{0};
  std::atomic<uint32_t> write_multiplier_{0};
  std::atomic<uint32_t> write_constant_{0};
  std::atomic<bool> vanished_{false};
};

// The device path of COM port `port`: PDVKIT_COM<n> when set, else /dev/ttyS<n-1>.
bool DevicePath(uint8_t port, char *path, size_t capacity) {
  char variable[32];
  std::snprintf(variable, sizeof variable, "PDVKIT_COM%u", static_cast<unsigned>(port));
  const char *configured = std::getenv(variable);
  if (configured != nullptr && configured[0] != '\0') {
    int n = std::snprintf(path, capacity, "%s", configured);
    return n > 0 && static_cast<size_t>(n) < capacity;
  }
  if (port == 0) return false;
  std::snprintf(path, capacity, "/dev/ttyS%u", static_cast<unsigned>(port) - 1);
  return true;
}

}  // namespace

SerialDevice *OpenSystemSerialDevice(uint8_t port) {
  char path[4096];
  if (!DevicePath(port, path, sizeof path)) return nullptr;

  // Non-blocking: open does not wait for carrier, and reads return at once.
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // TIOCEXCL keeps other processes out but is ignored for root, and does not stop this process
  // from opening the device again; the lock covers both.
  int wake[2];
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !isatty(fd) || ioctl(fd, TIOCEXCL) != 0 ||
      pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int error = errno;  // the caller may look at it; close must not change it
    close(fd);
    errno = error;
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
  }
  return device;
}

}  // namespace platform
}  // namespace pdvkit
