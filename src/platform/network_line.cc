// The pad's line over a TCP socket: raw bytes, or RFC 2217's Telnet with its COM port option.
#include "platform/network_line.h"

#include <string.h>

#include <atomic>
#include <new>

#include "platform/bounded_format.h"
#include "platform/device_open.h"
#include "platform/telnet_codec.h"
#include "platform/write_limit.h"

namespace pdvkit {
namespace platform {
namespace {

// How long the reader rests between looks at a connection that has ended: it reads empty for
// ever.
constexpr uint32_t kEndedBackoffMs = 200;
// The stream bytes one receive takes: each gives at most one byte of the line.
constexpr size_t kStreamChunk = 1024;
// The line's bytes escaped at a time on their way out: each takes at most two stream bytes.
constexpr size_t kEscapeChunk = 512;
// A purge reads away at most this much of what is queued, so that a server that never stops
// sending cannot hold it.
constexpr size_t kPurgeMost = size_t{64} * 1024;
// The Telnet replies and commands the library sends go out within this.
constexpr uint32_t kCommandSendMs = 1000;
// The longest a purge waits for the server's answer.
constexpr uint32_t kPurgeAnswerMs = 200;

// Where the stream's line bytes go while the open is still talking to the server: they are kept
// (as much as fits) for the message of a server that closes, and never reach the protocol.
struct TextSink {
  char text[kServerTextSize] = "";
  size_t length = 0;

  void keep(const uint8_t *bytes, size_t count) {
    for (size_t i = 0; i < count && length + 1 < sizeof text; ++i) {
      const char c = static_cast<char>(bytes[i]);
      if (c == '\r' || c == '\n') {
        if (length > 0 && text[length - 1] != ' ') text[length++] = ' ';
        continue;
      }
      text[length++] = c;
    }
    while (length > 0 && text[length - 1] == ' ') --length;
    text[length] = '\0';
  }
};

// The DCB's parity (0 none to 4 space) and stop bits (0 one, 1 one and a half, 2 two) as the COM
// port option numbers them.
uint8_t parity_value(uint8_t parity) {
  return parity <= 4 ? static_cast<uint8_t>(parity + 1) : 0;
}
uint8_t stop_size_value(uint8_t stop_bits) {
  return stop_bits == 0 ? 1 : (stop_bits == 1 ? 3 : 2);
}
uint8_t control_value(uint32_t flags) {
  if ((flags & line_flags::kOutxCtsFlow) != 0) return telnet::kControlHardware;
  if ((flags & (line_flags::kOutX | line_flags::kInX)) != 0) return telnet::kControlXonXoff;
  return telnet::kControlNoFlow;
}

class NetworkLine final : public SerialDevice {
 public:
  NetworkLine(NetworkSocket *socket, NetworkMode mode, LockHandle input_lock,
              LockHandle output_lock)
      : socket_(socket), mode_(mode), input_lock_(input_lock), output_lock_(output_lock) {
    settings_.length = sizeof settings_;
    settings_.baud_rate = 9600;
    settings_.flags = line_flags::kBinary;
    settings_.byte_size = 8;
  }

  ~NetworkLine() override {
    delete socket_;
    destroy_lock(input_lock_);
    destroy_lock(output_lock_);
  }

  // The open's dialogue with the server; false with the failure recorded. A server whose port
  // another client holds accepts the connection, says so (in RFC 2217 mode after its own offer
  // of options) and closes; the open first waits for that, sending nothing, since a server that
  // closes with bytes unread resets the connection, and its text may be lost with it.
  bool start() {
    if (mode_ == NetworkMode::kRaw) return await_early_close();
    holding_replies_ = true;
    const bool open = await_early_close();
    holding_replies_ = false;
    return open && negotiate();
  }

  bool get_state(LineSettings &settings) override {
    settings = settings_;
    return true;
  }

  // Raw: the server owns the line's settings, and these are only kept. RFC 2217: each setting is
  // sent, and taken only when the server answers with the same value.
  bool set_state(const LineSettings &settings) override {
    if (mode_ == NetworkMode::kRfc2217) {
      struct Setting {
        uint8_t command;
        uint32_t value;
        size_t size;
      };
      const Setting wanted[] = {
          {telnet::kSetBaudRate, settings.baud_rate, 4},
          {telnet::kSetDataSize, settings.byte_size, 1},
          {telnet::kSetParity, parity_value(settings.parity), 1},
          {telnet::kSetStopSize, stop_size_value(settings.stop_bits), 1},
          {telnet::kSetControl, control_value(settings.flags), 1},
      };
      ScopedLock input(input_lock_);
      codec_.clear_answers();
      for (const Setting &setting : wanted) {
        if (!send_command(setting.command, setting.value, setting.size)) return false;
      }
      const uint64_t deadline = monotonic_us() + uint64_t{kSettingsAnswerMs} * 1000u;
      for (const Setting &setting : wanted) {
        // The line's bytes that come meanwhile are dropped: this runs as the port opens, before
        // the first command.
        TextSink ignored;
        telnet::Answer answer = codec_.answer(setting.command);
        while (!answer.received) {
          if (await_input(deadline, &ignored) != Awaited::kGoOn) return false;
          answer = codec_.answer(setting.command);
        }
        if (answer.value != setting.value) return false;
      }
    }
    settings_ = settings;
    return true;
  }

  bool set_event_mask(uint32_t mask) override {
    event_mask_.store(mask);
    return true;
  }

  bool set_timeouts(const CommTimeouts &timeouts) override { return write_limit_.take(timeouts); }

  // The server's queues are its own.
  bool set_queue_sizes(uint32_t /*input*/, uint32_t /*output*/) override { return true; }

  bool read(uint8_t *buffer, uint32_t capacity, uint32_t *count) override {
    *count = 0;
    if (gone_.load()) return true;
    ScopedLock input(input_lock_);
    size_t taken = 0;
    const bool ok = take_input(buffer, capacity, &taken);
    *count = static_cast<uint32_t>(taken);
    return ok;
  }

  bool write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    *written = 0;
    if (gone_.load()) return false;
    const uint64_t limit_ms = write_limit_.limit_ms(length);
    const uint32_t limit =
        limit_ms == 0 || limit_ms >= kInfinite ? kInfinite : static_cast<uint32_t>(limit_ms);
    if (mode_ == NetworkMode::kRaw) {
      if (!send(buffer, length, limit)) return false;
      *written = length;
      return true;
    }
    uint8_t stream[2 * kEscapeChunk];
    uint32_t total = 0;
    while (total < length) {
      const size_t chunk = length - total < kEscapeChunk ? length - total : kEscapeChunk;
      size_t size = 0;
      const size_t taken =
          telnet::Codec::escape(buffer + total, chunk, stream, sizeof stream, &size);
      if (!send(stream, size, limit)) break;
      total += static_cast<uint32_t>(taken);
    }
    *written = total;
    return total == length;
  }

  bool wait_comm_event(uint32_t *events) override {
    *events = 0;
    if ((event_mask_.load() & kEvRxChar) == 0) return false;
    if (gone_.load()) {
      (void)socket_->wait(kEndedBackoffMs, false);
      return false;
    }
    if (socket_->wait(kInfinite, true) != NetworkSocket::Wait::kReadable) return false;
    *events = kEvRxChar;
    return true;
  }

  // What has reached the socket is read away; RFC 2217 also asks the server to purge its queues,
  // and waits a little for its answer. Bytes still in the server's queue of a raw port arrive
  // later.
  bool purge(uint32_t flags) override {
    const bool rx = (flags & kPurgeRxClear) != 0;
    const bool tx = (flags & kPurgeTxClear) != 0;
    if (!rx && !tx) return true;
    if (gone_.load()) return false;
    bool ok = true;
    if (mode_ == NetworkMode::kRfc2217) {
      {
        ScopedLock input(input_lock_);
        codec_.clear_answers();
      }
      ok = send_command(telnet::kPurgeData, rx && tx ? 3u : (rx ? 1u : 2u), 1);
    }
    if (rx && !read_away()) return false;
    if (mode_ == NetworkMode::kRfc2217 && ok) await_purge_answer();
    return ok;
  }
  bool escape(uint32_t code) override {
    if (mode_ != NetworkMode::kRfc2217 || gone_.load()) return false;
    uint8_t value = 0;
    switch (code) {
      case kEscSetDtr:
        value = telnet::kControlDtrOn;
        break;
      case kEscClrDtr:
        value = telnet::kControlDtrOff;
        break;
      case kEscSetRts:
        value = telnet::kControlRtsOn;
        break;
      case kEscClrRts:
        value = telnet::kControlRtsOff;
        break;
      default:
        return false;
    }
    return send_command(telnet::kSetControl, value, 1);
  }

  // RFC 2217: the lines of the server's last notice, whose bits are the modem status's own.
  bool get_modem_status(uint32_t *status) override {
    *status = 0;
    if (mode_ != NetworkMode::kRfc2217) return false;
    ScopedLock input(input_lock_);
    *status = codec_.modem_state() & (kModemCtsOn | kModemDsrOn | kModemRingOn | kModemRlsdOn);
    return true;
  }

  // Nothing over the network tells what the server still holds for the line.
  bool output_queued(uint32_t *count) override {
    *count = 0;
    return false;
  }

  // A connection that has ended stays ended: the pad's reopen connects anew.
  bool has_vanished() override { return gone_.load(); }
  bool confirm_present() override { return !gone_.load(); }

  void wait_before_read() override {
    if (gone_.load()) {
      (void)socket_->wait(kEndedBackoffMs, false);
      return;
    }
    if (socket_->wait(kInfinite, true) == NetworkSocket::Wait::kFailed) {
      (void)socket_->wait(kEndedBackoffMs, false);
    }
  }

  void wake_reader() override { socket_->wake(); }

  void wake_caller() override {
    caller_wake_.store(true);
    socket_->wake();
  }

  bool take_caller_wake() override { return caller_wake_.exchange(false); }

  void release_on_departure() override {
    release_on_departure_.store(true);
    if (gone_.load()) socket_->release();
  }

 private:
  // One receive, decoded in RFC 2217 mode, into `buffer`; the replies it calls for are sent.
  // False when the connection failed; an end of it is no failure, and both mark the line gone.
  // Under the input lock.
  bool take_input(uint8_t *buffer, size_t capacity, size_t *count) {
    *count = 0;
    if (gone_.load()) return true;
    const bool raw = mode_ == NetworkMode::kRaw;
    uint8_t *into = raw ? buffer : stream_;
    const size_t room = raw || capacity < sizeof stream_ ? capacity : sizeof stream_;
    size_t received = 0;
    switch (socket_->receive(into, room, &received)) {
      case NetworkSocket::Received::kData:
        break;
      case NetworkSocket::Received::kNothing:
        return true;
      case NetworkSocket::Received::kClosed:
        mark_gone();
        return true;
      case NetworkSocket::Received::kFailed:
        mark_gone();
        return false;
    }
    if (raw) {
      *count = received;
      return true;
    }
    size_t taken = 0;
    while (taken < received) {
      size_t data = 0;
      const size_t step = codec_.decode(stream_ + taken, received - taken, buffer + *count,
                                        capacity - *count, &data);
      taken += step;
      *count += data;
      // Held replies go out once their queue is full, so that decoding goes on.
      const bool stuck = step == 0 && data == 0;
      if (codec_.reply_count() > 0 && (!holding_replies_ || stuck)) {
        send_replies();
      } else if (stuck) {
        break;  // cannot happen: the line's room covers what was received
      }
    }
    return true;
  }

  void send_replies() {
    // A reply that cannot go out leaves the server waiting; the line's bytes still count.
    (void)send(codec_.replies(), codec_.reply_count(), kCommandSendMs);
    codec_.take_replies();
  }

  // Reads away what has reached the socket, as much as kPurgeMost. False when the connection
  // failed.
  bool read_away() {
    ScopedLock input(input_lock_);
    uint8_t sink[kStreamChunk];
    size_t total = 0;
    size_t count = 0;
    do {
      if (!take_input(sink, sizeof sink, &count)) return false;
      total += count;
    } while (count > 0 && total < kPurgeMost);
    return true;
  }

  // The server's answer to a purge, awaited so that the command's packet, written next, carries
  // the acknowledgement of that answer: a server that delays its small writes until the last one
  // is acknowledged (Nagle's rule) would otherwise hold the pad's ACK back by a delayed
  // acknowledgement's time, 40 ms on Linux. What the line brings meanwhile is read away with it;
  // the reader thread may take the answer as well. A server that does not answer costs
  // kPurgeAnswerMs.
  void await_purge_answer() {
    const uint64_t deadline = monotonic_us() + uint64_t{kPurgeAnswerMs} * 1000u;
    for (;;) {
      {
        ScopedLock input(input_lock_);
        if (codec_.answer(telnet::kPurgeData).received) return;
      }
      if (!read_away() || gone_.load() || monotonic_us() >= deadline) return;
      system_sleep_ms(1);
    }
  }

  enum class Awaited { kGoOn, kLate, kFailed };

  // Waits for input until `deadline_us` and takes it, the line's bytes into `text`. kLate once
  // the deadline has passed; kFailed, with the open's failure recorded, when the connection ended
  // or failed.
  Awaited await_input(uint64_t deadline_us, TextSink *text) {
    const uint64_t now = monotonic_us();
    if (now >= deadline_us) return Awaited::kLate;
    if (open_cancelled()) {
      record_open_failure(OpenReason::kOther, 0, "the open was cancelled");
      return Awaited::kFailed;
    }
    // Looked at in slices, so that a cancel ends the wait.
    const uint64_t left_ms = (deadline_us - now + 999) / 1000;
    const NetworkSocket::Wait waited = socket_->wait(
        left_ms < kOpenCancelLookMs ? static_cast<uint32_t>(left_ms) : kOpenCancelLookMs, true);
    if (waited == NetworkSocket::Wait::kFailed) {
      record_open_failure(OpenReason::kOther, socket_->error(), "the wait for the server failed");
      return Awaited::kFailed;
    }
    if (waited != NetworkSocket::Wait::kReadable) return Awaited::kGoOn;
    uint8_t line[kStreamChunk];
    size_t count = 0;
    const bool ok = take_input(line, sizeof line, &count);
    text->keep(line, count);
    if (!gone_.load()) return Awaited::kGoOn;
    const uint32_t error = ok ? 0 : socket_->error();
    char detail[kServerTextSize + 96];
    if (text->length > 0) {
      format_cut(detail, sizeof detail, "the server closed the connection, saying \"%s\"",
                 text->text);
    } else {
      format_cut(detail, sizeof detail,
                 "the server closed the connection at once: is its port taken by another client?");
    }
    record_open_failure(OpenReason::kBusy, error, detail);
    return Awaited::kFailed;
  }

  bool negotiate() {
    ScopedLock input(input_lock_);
    if (codec_.reply_count() > 0) send_replies();
    uint8_t offer[telnet::kOfferSize];
    const size_t size = codec_.offer(offer);
    if (size > 0 && !send(offer, size, kCommandSendMs)) {
      record_open_failure(OpenReason::kOther, socket_->error(), "the Telnet offer was not sent");
      return false;
    }
    const uint64_t deadline = monotonic_us() + uint64_t{kNegotiationMs} * 1000u;
    TextSink text;
    for (;;) {
      switch (codec_.negotiation()) {
        case telnet::Codec::Negotiation::kDone:
          return true;
        case telnet::Codec::Negotiation::kBinaryRefused:
          record_open_failure(OpenReason::kSettingsRefused, 0,
                              "the server refused Telnet's binary mode, without which a check "
                              "character of CR or 0xFF would be changed");
          return false;
        case telnet::Codec::Negotiation::kComPortRefused:
          record_open_failure(OpenReason::kSettingsRefused, 0,
                              "the server refused the COM port option (RFC 2217): is its port "
                              "in raw or plain Telnet mode? tcp:// reaches a raw port");
          return false;
        case telnet::Codec::Negotiation::kPending:
          break;
      }
      const Awaited awaited = await_input(deadline, &text);
      if (awaited == Awaited::kFailed) return false;
      if (awaited == Awaited::kLate) {
        record_open_failure(OpenReason::kOther, socket_->timeout_error(),
                            "the server did not finish the Telnet negotiation within 3 s: is its "
                            "port an RFC 2217 port?");
        return false;
      }
    }
  }

  // Waits the short time in which a server that closes at once does so.
  bool await_early_close() {
    const uint64_t deadline = monotonic_us() + uint64_t{kEarlyCloseWaitMs} * 1000u;
    TextSink text;
    ScopedLock input(input_lock_);
    for (;;) {
      const Awaited awaited = await_input(deadline, &text);
      if (awaited == Awaited::kFailed) return false;
      if (awaited == Awaited::kLate) return true;
    }
  }

  bool send_command(uint8_t command, uint32_t value, size_t size) {
    uint8_t bytes[telnet::kCommandSize];
    return send(bytes, telnet::Codec::command(command, value, size, bytes), kCommandSendMs);
  }

  bool send(const uint8_t *bytes, size_t length, uint32_t limit_ms) {
    ScopedLock output(output_lock_);
    if (socket_->send_all(bytes, length, limit_ms)) return true;
    if (socket_->error() != socket_->timeout_error()) mark_gone();
    return false;
  }

  void mark_gone() {
    gone_.store(true);
    if (release_on_departure_.load()) socket_->release();
  }

  NetworkSocket *const socket_;
  const NetworkMode mode_;
  const LockHandle input_lock_;   // the receive and the codec's decoding
  const LockHandle output_lock_;  // the sends, so that a reply never splits a write
  telnet::Codec codec_;
  bool holding_replies_ = false;  // the open's first wait: nothing is sent
  uint8_t stream_[kStreamChunk] = {};
  // The caller's thread's (get_state and set_state run there).
  LineSettings settings_{};
  std::atomic<uint32_t> event_mask_{0};
  WriteLimit write_limit_;
  std::atomic<bool> gone_{false};
  std::atomic<bool> caller_wake_{false};
  std::atomic<bool> release_on_departure_{false};
};

}  // namespace

bool take_network_name(const char *name, NetworkName *out) {
  const char *why = nullptr;
  if (parse_network_name(name, out, &why)) return true;
  record_open_failure(OpenReason::kBadArgument, 0, why);
  return false;
}

void record_connect_failure(const NetworkName &name, ConnectFailure how, uint32_t error) {
  char detail[kNetworkHostSize + 96];
  switch (how) {
    case ConnectFailure::kRefused:
      format_cut(detail, sizeof detail, "nothing listens on port %s of %s", name.port, name.host);
      break;
    case ConnectFailure::kCancelled:
      format_cut(detail, sizeof detail, "the connection to %s was cancelled", name.host);
      break;
    case ConnectFailure::kTimedOut:
      format_cut(detail, sizeof detail, "%s did not answer on port %s within 3 s", name.host,
                 name.port);
      break;
    case ConnectFailure::kOther:
      format_cut(detail, sizeof detail, "no connection to port %s of %s", name.port, name.host);
      break;
  }
  record_open_failure(how == ConnectFailure::kRefused ? OpenReason::kNotFound : OpenReason::kOther,
                      error, detail);
}

SerialDevice *open_network_line(NetworkSocket *socket, const NetworkName &name) {
  LockHandle input = create_lock();
  LockHandle output = create_lock();
  NetworkLine *line = nullptr;
  if (input != nullptr && output != nullptr) {
    line = new (std::nothrow) NetworkLine(socket, name.mode, input, output);
  }
  if (line == nullptr) {
    if (input != nullptr) destroy_lock(input);
    if (output != nullptr) destroy_lock(output);
    delete socket;
    record_open_failure(OpenReason::kNoResources, 0, "no memory for the network line");
    return nullptr;
  }
  if (!line->start()) {
    delete line;
    return nullptr;
  }
  return line;
}

}  // namespace platform
}  // namespace pdvkit
