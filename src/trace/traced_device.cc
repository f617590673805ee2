// The line trace of a port, as a device that wraps the port's own.
#include "trace/traced_device.h"

#include <string.h>

#include <new>

#include "link/frame.h"
#include "platform/trace_file.h"
#include "trace/card_mask.h"
#include "trace/file_line.h"
#include "trace/pad_events.h"

namespace pdvkit {
namespace trace {
namespace {

using link_text::Direction;

constexpr size_t kMaxPath = 1024;
constexpr uint64_t kDefaultMaxBytes = 10ull * 1024 * 1024;
// Received bytes further apart than this belong to different units, as in the link's text.
constexpr uint64_t kUnitPauseUs = static_cast<uint64_t>(link::kUnitPauseMs) * 1000u;
constexpr char kClearNote[] =
    "card data is NOT masked in this file (PDVKIT_TRACE_CLEAR=1, for lab use only)";

// Reads PDVKIT_TRACE_MAX: a positive number of bytes, else the default.
uint64_t max_bytes_from_environment() {
  char text[32];
  if (!platform::read_environment("PDVKIT_TRACE_MAX", text, sizeof text)) return kDefaultMaxBytes;
  uint64_t value = 0;
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || value > (UINT64_MAX - 9) / 10) return kDefaultMaxBytes;
    value = value * 10 + static_cast<uint64_t>(*c - '0');
  }
  return value == 0 ? kDefaultMaxBytes : value;
}

// The local time of `wall_us` as a line shows it.
void time_text(uint64_t wall_us, char out[kTimeText]) {
  format_time(platform::local_time(wall_us), static_cast<unsigned>(wall_us / 1000u % 1000u), out);
}

class TracedDevice final : public platform::SerialDevice {
 public:
  explicit TracedDevice(platform::SerialDevice *device) : device_(device) {}

  ~TracedDevice() override {
    if (lock_ != nullptr) {
      {
        platform::ScopedLock hold(lock_);
        flush_received();
        platform::close_trace_file(file_);
        file_ = nullptr;
      }
      platform::destroy_lock(lock_);
    }
    if (device_ != nullptr) platform::close_serial_device(device_);
  }

  TracedDevice(const TracedDevice &) = delete;
  TracedDevice &operator=(const TracedDevice &) = delete;

  // Starts the session: false when the file does not open. The device is not touched.
  bool start(const char *path, uint8_t port, const char *device_name) {
    const size_t length = strlen(path);  // read_environment gave it a NUL within kMaxPath
    memcpy(path_, path, length + 1);
    memcpy(rotated_, path, length);
    memcpy(rotated_ + length, ".1", 3);
    char clear[8];
    clear_ = platform::read_environment("PDVKIT_TRACE_CLEAR", clear, sizeof clear) &&
             strcmp(clear, "1") == 0;
    max_bytes_ = max_bytes_from_environment();
    pid_ = platform::process_id();
    format_port_label(port, device_name, label_);
    lock_ = platform::create_lock();
    bool noted = false;
    if (lock_ == nullptr || !reopen(&noted)) return false;
    // A file that masked traces came before says so again where this port's lines begin; a new
    // file has just said it in its first line.
    if (clear_ && !noted) write_note(platform::wall_clock_us());
    return true;
  }

  // The device no longer belongs to this object: a session that did not start gives it back.
  platform::SerialDevice *release() {
    platform::SerialDevice *device = device_;
    device_ = nullptr;
    return device;
  }

  void exchange_ended(uint16_t status, uint64_t duration_us) {
    char time[kTimeText];
    time_text(platform::wall_clock_us(), time);
    platform::ScopedLock hold(lock_);
    flush_received();
    write_line(format_end_line(time, pid_, label_, status, duration_us, line_, sizeof line_));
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
    if (ok && *count > 0) received(buffer, *count);
    return ok;
  }

  // A packet is traced whole, as the host hands it over, before it goes out: when the device
  // takes it in several writes, the port's write loop offers the rest at once, and that rest is
  // not traced again.
  bool write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    const bool rest = length > 0 && buffer == rest_ && length == rest_length_;
    if (!rest) sent(buffer, length);
    const bool ok = device_->write(buffer, length, written);
    if (ok && *written > 0 && *written < length) {
      rest_ = buffer + *written;
      rest_length_ = length - *written;
    } else {
      rest_ = nullptr;
      rest_length_ = 0;
    }
    return ok;
  }

  bool wait_comm_event(uint32_t *events) override { return device_->wait_comm_event(events); }
  bool purge(uint32_t flags) override { return device_->purge(flags); }
  bool escape(uint32_t code) override { return device_->escape(code); }
  bool get_modem_status(uint32_t *status) override { return device_->get_modem_status(status); }
  bool output_queued(uint32_t *count) override { return device_->output_queued(count); }
  bool has_vanished() override { return device_->has_vanished(); }
  bool confirm_present() override { return device_->confirm_present(); }
  void wait_before_read() override { device_->wait_before_read(); }
  void wake_reader() override { device_->wake_reader(); }

 private:
  // Opens the file. A file that is empty begins with the note of the lab mode, and *noted says
  // so.
  bool reopen(bool *noted) {
    *noted = false;
    file_ = platform::open_trace_file(path_);
    if (file_ == nullptr) return false;
    if (clear_ && platform::trace_file_size(file_) == 0) {
      char time[kTimeText];
      time_text(platform::wall_clock_us(), time);
      const size_t n = format_note_line(time, pid_, label_, kClearNote, line_, sizeof line_);
      platform::append_to_trace_file(file_, line_, n < sizeof line_ ? n : sizeof line_ - 1);
      *noted = true;
    }
    return true;
  }

  // Writes the line in line_, first starting a new file when this one has passed its size. A
  // file that fails is dropped: the port goes on untraced.
  void write_line(size_t length) {
    if (file_ == nullptr) return;
    if (length >= sizeof line_) length = sizeof line_ - 1;
    const int64_t size = platform::trace_file_size(file_);
    if (size > 0 && static_cast<uint64_t>(size) + length > max_bytes_) {
      // Another process may have rotated the file already; then this one only follows it.
      if (platform::trace_file_is_at(file_, path_)) platform::replace_file(path_, rotated_);
      platform::close_trace_file(file_);
      file_ = nullptr;
      bool noted = false;
      if (!reopen(&noted)) return;
    }
    if (!platform::append_to_trace_file(file_, line_, length)) {
      platform::close_trace_file(file_);
      file_ = nullptr;
    }
  }

  void write_note(uint64_t wall_us) {
    char time[kTimeText];
    time_text(wall_us, time);
    write_line(format_note_line(time, pid_, label_, kClearNote, line_, sizeof line_));
  }

  void write_unit(Direction direction, const uint8_t *bytes, size_t length, uint64_t wall_us) {
    memcpy(unit_, bytes, length);
    if (!clear_) mask_card_data(unit_, length);
    char time[kTimeText];
    time_text(wall_us, time);
    write_line(
        format_traffic_line(time, pid_, label_, direction, unit_, length, line_, sizeof line_));
  }

  void flush_received() {
    if (pending_length_ == 0) return;
    write_unit(Direction::kPadToHost, pending_, pending_length_, pending_wall_us_);
    pending_length_ = 0;
    pending_frame_ = link::FrameReader();
  }

  // Adds one received byte to the unit being gathered; writes the unit when the byte ends it.
  void add_received(uint8_t byte, uint64_t wall_us) {
    const bool control = link::control_name(byte) != nullptr;
    // A run of other bytes ends before a control character.
    if (pending_length_ > 0 && !pending_frame_.framed() && control) flush_received();
    if (pending_length_ == 0) pending_wall_us_ = wall_us;
    pending_[pending_length_++] = byte;
    // A packet ends with its check character; a control character is a unit of its own.
    const bool ended = pending_frame_.add(byte) || (!pending_frame_.framed() && control);
    if (ended || pending_length_ == kMaxUnit) flush_received();
  }

  void sent(const uint8_t *bytes, uint32_t length) {
    if (bytes == nullptr || length == 0) return;
    const uint64_t wall_us = platform::wall_clock_us();
    platform::ScopedLock hold(lock_);
    flush_received();  // what the pad said before the host spoke
    for (uint32_t at = 0; at < length; at += static_cast<uint32_t>(kMaxUnit)) {
      const size_t piece = length - at < kMaxUnit ? length - at : kMaxUnit;
      write_unit(Direction::kHostToPad, bytes + at, piece, wall_us);
    }
  }

  void received(const uint8_t *bytes, uint32_t length) {
    const uint64_t wall_us = platform::wall_clock_us();
    const uint64_t now_us = platform::monotonic_us();
    platform::ScopedLock hold(lock_);
    if (last_received_us_ != 0 && now_us - last_received_us_ > kUnitPauseUs) flush_received();
    last_received_us_ = now_us;
    for (uint32_t i = 0; i < length; ++i) add_received(bytes[i], wall_us);
  }

  platform::SerialDevice *device_;
  platform::LockHandle lock_ = nullptr;
  platform::TraceFileHandle file_ = nullptr;
  uint64_t max_bytes_ = kDefaultMaxBytes;
  uint32_t pid_ = 0;
  bool clear_ = false;
  // The rest of a packet that the device took only in part (caller's thread only).
  const uint8_t *rest_ = nullptr;
  uint32_t rest_length_ = 0;
  // The received unit so far: a packet from its start character, or a run of other bytes.
  size_t pending_length_ = 0;
  link::FrameReader pending_frame_;
  uint64_t pending_wall_us_ = 0;  // when its first byte came
  uint64_t last_received_us_ = 0;
  char path_[kMaxPath];
  char rotated_[kMaxPath + 2];
  char label_[kMaxPortLabel];
  uint8_t pending_[kMaxUnit];
  // Scratch for a unit being masked and for the line, used under the lock.
  uint8_t unit_[kMaxUnit];
  char line_[kMaxLine];
};

}  // namespace

platform::SerialDevice *trace_device(platform::SerialDevice *device, uint8_t port,
                                     const char *device_name) {
  char path[kMaxPath];
  if (device == nullptr || !platform::read_environment("PDVKIT_TRACE", path, sizeof path)) {
    return device;
  }
  TracedDevice *traced = new (std::nothrow) TracedDevice(device);
  if (traced == nullptr) return device;
  if (!traced->start(path, port, device_name)) {
    traced->release();
    delete traced;
    return device;
  }
  return traced;
}

void exchange_ended(platform::SerialDevice *device, uint16_t status, uint64_t duration_us) {
  TracedDevice *traced = dynamic_cast<TracedDevice *>(device);
  if (traced != nullptr) traced->exchange_ended(status, duration_us);
}

}  // namespace trace
}  // namespace pdvkit
