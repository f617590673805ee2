// The line trace of a port, as a device that wraps the port's own: every call goes on to that
// device, and what goes by feeds the grouping of received bytes and the session's file.
#include "trace/traced_device.h"

#include <atomic>
#include <new>

#include "platform/device_open.h"
#include "trace/pad_events.h"
#include "trace/received_units.h"
#include "trace/trace_target.h"

namespace pdvkit {
namespace trace {
namespace {

class TracedDevice final : public platform::SerialDevice {
 public:
  TracedDevice(platform::SerialDevice *device, TraceClock *clock)
      : device_(device), clock_(clock), session_(clock) {}

  ~TracedDevice() override {
    if (lock_ != nullptr) {
      {
        platform::ScopedLock hold(lock_);
        units_.flush(session_);
      }
      platform::destroy_lock(lock_);
    }
    if (device_ != nullptr) platform::close_serial_device(device_);
  }

  TracedDevice(const TracedDevice &) = delete;
  TracedDevice &operator=(const TracedDevice &) = delete;

  // Starts the session: false when the file does not open. The device is not touched.
  bool start(const char *path, const char *label) {
    lock_ = platform::create_lock();
    return lock_ != nullptr && session_.start(path, label);
  }

  // The device no longer belongs to this object: a session that did not start gives it back.
  platform::SerialDevice *release() {
    platform::SerialDevice *device = device_;
    device_ = nullptr;
    return device;
  }

  // Calls `write` on the session under the lock, after what the pad said before it.
  template <typename Write>
  void after_received(Write write) {
    platform::ScopedLock hold(lock_);
    units_.cut(session_);
    write(session_);
  }

  bool get_state(LineSettings &settings) override { return device_->get_state(settings); }
  bool set_state(const LineSettings &settings) override { return device_->set_state(settings); }
  bool set_event_mask(uint32_t mask) override { return device_->set_event_mask(mask); }
  bool set_timeouts(const platform::CommTimeouts &timeouts) override {
    return device_->set_timeouts(timeouts);
  }
  bool set_queue_sizes(uint32_t input, uint32_t output) override {
    return device_->set_queue_sizes(input, output);
  }

  // What the reader takes from the device is traced before the ring buffer holds it, so that its
  // line comes before whatever the host writes in reply.
  bool read(uint8_t *buffer, uint32_t capacity, uint32_t *count) override {
    const bool ok = device_->read(buffer, capacity, count);
    if (ok && *count > 0) {
      const uint64_t wall_us = clock_->wall_clock_us();
      const uint64_t now_us = clock_->monotonic_us();
      platform::ScopedLock hold(lock_);
      units_.received(buffer, *count, now_us, wall_us, session_);
    }
    note_departure();
    return ok;
  }

  // A packet is traced whole, as the host hands it over, before it goes out: when the device
  // takes it in several writes, the port's write loop offers the rest at once, and that rest is
  // not traced again. Once the device has gone nothing reaches the line, so a copy is traced
  // only as far as the device took it.
  bool write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    const bool rest = length > 0 && buffer == rest_ && length == rest_length_;
    const bool gone = device_->has_vanished();
    if (!rest && !gone) sent(buffer, length);
    const bool ok = device_->write(buffer, length, written);
    if (!rest && gone && ok && *written > 0) sent(buffer, *written);
    note_departure();
    if (ok && *written > 0 && *written < length) {
      rest_ = buffer + *written;
      rest_length_ = length - *written;
    } else {
      rest_ = nullptr;
      rest_length_ = 0;
    }
    return ok;
  }

  bool wait_comm_event(uint32_t *events) override {
    const bool ok = device_->wait_comm_event(events);
    note_departure();
    return ok;
  }
  bool purge(uint32_t flags) override { return device_->purge(flags); }
  bool escape(uint32_t code) override { return device_->escape(code); }
  bool get_modem_status(uint32_t *status) override { return device_->get_modem_status(status); }
  bool output_queued(uint32_t *count) override { return device_->output_queued(count); }
  bool has_vanished() override { return device_->has_vanished(); }
  bool confirm_present() override {
    const bool present = device_->confirm_present();
    note_departure();
    return present;
  }
  void wait_before_read() override {
    device_->wait_before_read();
    note_departure();
  }
  void wake_reader() override { device_->wake_reader(); }
  void wake_caller() override { device_->wake_caller(); }
  bool take_caller_wake() override { return device_->take_caller_wake(); }
  void release_on_departure() override { device_->release_on_departure(); }

 private:
  void sent(const uint8_t *bytes, uint32_t length) {
    if (bytes == nullptr || length == 0) return;
    after_received([&](TraceSession &session) { session.sent(bytes, length); });
  }

  // Writes a `gone` line when the device has just been seen to go (a hang-up, an I/O error, a
  // removal error), once for each departure: what came of a frame before it is written first.
  void note_departure() {
    const bool gone = device_->has_vanished();
    if (gone == departure_written_.load()) return;
    platform::ScopedLock hold(lock_);
    if (gone == departure_written_.load()) return;
    departure_written_.store(gone);
    if (!gone) return;
    units_.cut(session_);
    session_.gone();
  }

  platform::SerialDevice *device_;
  TraceClock *clock_;
  platform::LockHandle lock_ = nullptr;
  // Both under the lock: the caller's thread and the port's reader use the device at once.
  TraceSession session_;
  ReceivedUnits units_;
  // The rest of a packet that the device took only in part (caller's thread only).
  const uint8_t *rest_ = nullptr;
  uint32_t rest_length_ = 0;
  // A `gone` line stands for the device's present departure; read outside the lock.
  std::atomic<bool> departure_written_{false};
};

}  // namespace

platform::SerialDevice *trace_device(platform::SerialDevice *device, const char *label) {
  return trace_device(device, label, platform_clock());
}

platform::SerialDevice *trace_device(platform::SerialDevice *device, const char *label,
                                     TraceClock *clock) {
  char path[kMaxTracePath];
  if (device == nullptr || !trace_target(path, sizeof path)) return device;
  TracedDevice *traced = new (std::nothrow) TracedDevice(device, clock);
  if (traced == nullptr) return device;
  if (!traced->start(path, label != nullptr ? label : "?")) {
    traced->release();
    delete traced;
    return device;
  }
  return traced;
}

void exchange_ended(platform::SerialDevice *device, uint16_t status, uint64_t duration_us) {
  TracedDevice *traced = dynamic_cast<TracedDevice *>(device);
  if (traced == nullptr) return;
  traced->after_received(
      [&](TraceSession &session) { session.exchange_ended(status, duration_us); });
}

void pad_opened(platform::SerialDevice *device, const char *version) {
  TracedDevice *traced = dynamic_cast<TracedDevice *>(device);
  if (traced == nullptr) return;
  traced->after_received([&](TraceSession &session) { session.opened(version); });
}

void pad_open_failed(platform::SerialDevice *device) {
  const platform::OpenOutcome &outcome = platform::last_open_outcome();
  TracedDevice *traced = dynamic_cast<TracedDevice *>(device);
  if (traced != nullptr) {
    traced->after_received([&](TraceSession &session) { session.open_failed(outcome); });
    return;
  }
  // No device was traced: the line goes into a session of its own, labelled as the open was.
  char path[kMaxTracePath];
  if (!trace_target(path, sizeof path)) return;
  TraceSession *session = new (std::nothrow) TraceSession(platform_clock());
  if (session == nullptr) return;
  char label[kMaxPortLabel];
  platform::opening_label(label, sizeof label);
  if (session->start(path, label)) session->open_failed(outcome);
  delete session;
}

void pad_closing(platform::SerialDevice *device) {
  TracedDevice *traced = dynamic_cast<TracedDevice *>(device);
  if (traced == nullptr) return;
  traced->after_received([&](TraceSession &session) { session.closing(); });
}

}  // namespace trace
}  // namespace pdvkit
