// The line trace of a port, as a device that wraps the port's own.
#include "trace/traced_device.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>

#include "link/frame.h"
#include "platform/device_open.h"
#include "platform/trace_file.h"
#include "trace/card_mask.h"
#include "trace/file_line.h"
#include "trace/pad_events.h"
#include "trace/trace_target.h"

namespace pdvkit {
namespace trace {
namespace {

using link_text::Direction;

constexpr size_t kMaxPath = kMaxTracePath;
// The program's file name in the open line; a longer one is cut.
constexpr size_t kMaxProgramName = 128;
constexpr uint64_t kDefaultMaxBytes = 10ull * 1024 * 1024;
// Received bytes further apart than this belong to different units, as in the link's text.
constexpr uint64_t kUnitPauseUs = static_cast<uint64_t>(link::kUnitPauseMs) * 1000u;
// Inside a frame the link waits this long for the next byte; the reader hands bytes over in
// bursts up to one reader period apart, so the times the trace sees may be that much further
// apart at either end of the pause.
constexpr uint64_t kFramePauseUs = (static_cast<uint64_t>(link::kFrameBytePauseMs) +
                                    2u * static_cast<uint64_t>(platform::kReaderPeriodMs)) *
                                   1000u;
constexpr char kClearNote[] =
    "card data is NOT masked in this file (PDVKIT_TRACE_CLEAR=1, for lab use only)";
// Says which masking rule the lines that follow were written under, so that a replay matches
// live commands under the same rule.
constexpr char kRuleNote[] = "card data masked under rule 2";
// Said at the start of a session whose file its group or other users may read.
constexpr char kReadableNote[] = "this file is readable by other users";
static_assert(kMaskRule == 2, "the note names the rule the trace masks under");
// The longest text of a note, NUL included.
constexpr size_t kMaxNoteText = 128;
static_assert(sizeof kClearNote <= kMaxNoteText, "the lab note fits a note line");
// Room for a note line: a newline ahead of it, its head, the word "note" and its text.
constexpr size_t kMaxNoteLine = kTimeText + 32 + kMaxPortLabel + kMaxNoteText;

bool is_digit(uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

bool is_group_joiner(uint8_t byte) {
  return byte == ' ' || byte == '-' || byte == '.';
}

class PlatformClock final : public TraceClock {
 public:
  uint64_t monotonic_us() override { return platform::monotonic_us(); }
  uint64_t wall_clock_us() override { return platform::wall_clock_us(); }
};

TraceClock *platform_clock() {
  static PlatformClock clock;
  return &clock;
}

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
  TracedDevice(platform::SerialDevice *device, TraceClock *clock)
      : device_(device), clock_(clock) {}

  ~TracedDevice() override {
    if (lock_ != nullptr) {
      {
        platform::ScopedLock hold(lock_);
        write_pending();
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
  bool start(const char *path, const char *label) {
    const size_t length = strlen(path);  // read_environment gave it a NUL within kMaxPath
    memcpy(path_, path, length + 1);
    memcpy(rotated_, path, length);
    memcpy(rotated_ + length, ".1", 3);
    char clear[8];
    clear_ = platform::read_environment("PDVKIT_TRACE_CLEAR", clear, sizeof clear) &&
             strcmp(clear, "1") == 0;
    limit_ = platform::TraceFileLimit{path_, rotated_, max_bytes_from_environment()};
    pid_ = platform::process_id();
    const size_t label_length = strnlen(label, sizeof label_ - 1);
    memcpy(label_, label, label_length);
    label_[label_length] = '\0';
    lock_ = platform::create_lock();
    if (lock_ == nullptr) return false;
    const platform::TraceFileOpen opened = platform::open_trace_file_checked(path_);
    file_ = opened.file;
    if (file_ == nullptr) return false;
    // Each session says at its start how its card data is masked, and who else may read it.
    platform::ScopedLock hold(lock_);
    write_note(session_note());
    if (opened.readable_by_others) write_note(kReadableNote);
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
    time_text(clock_->wall_clock_us(), time);
    const uint64_t now_us = clock_->monotonic_us();
    platform::ScopedLock hold(lock_);
    cut_received(now_us);
    write_line(format_end_line(time, pid_, label_, status, duration_us, line_, sizeof line_));
  }

  void opened(const char *version) {
    const uint64_t wall_us = clock_->wall_clock_us();
    char time[kTimeText];
    time_text(wall_us, time);
    char program[kMaxProgramName];
    platform::program_name(program, sizeof program);
    const int64_t offset = utc_offset_minutes(platform::local_time(wall_us), wall_us / 1000000u);
    platform::ScopedLock hold(lock_);
    write_line(format_open_line(time, pid_, label_, version, program, offset, line_, sizeof line_));
    opened_ = true;
  }

  void open_failed(const platform::OpenOutcome &outcome) {
    char time[kTimeText];
    time_text(clock_->wall_clock_us(), time);
    platform::ScopedLock hold(lock_);
    write_line(format_open_failed_line(time, pid_, label_,
                                       platform::open_reason_name(outcome.reason), outcome.message,
                                       line_, sizeof line_));
  }

  // Only a pad that opened says that it closes.
  void closing() {
    if (!opened_) return;
    char time[kTimeText];
    time_text(clock_->wall_clock_us(), time);
    const uint64_t now_us = clock_->monotonic_us();
    platform::ScopedLock hold(lock_);
    cut_received(now_us);
    write_pending();  // what came after the last exchange goes before the close
    write_line(format_close_line(time, pid_, label_, line_, sizeof line_));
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
    note_departure();
    return ok;
  }

  // A packet is traced whole, as the host hands it over, before it goes out: when the device
  // takes it in several writes, the port's write loop offers the rest at once, and that rest is
  // not traced again.
  bool write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    const bool rest = length > 0 && buffer == rest_ && length == rest_length_;
    if (!rest) sent(buffer, length);
    const bool ok = device_->write(buffer, length, written);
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

 private:
  const char *session_note() const { return clear_ ? kClearNote : kRuleNote; }

  // Writes a `gone` line when the device has just been seen to go (a hang-up, an I/O error, a
  // removal error), once for each departure: what came of a frame before it is written first.
  void note_departure() {
    const bool gone = device_->has_vanished();
    if (gone == departure_written_.load()) return;
    const uint64_t wall_us = clock_->wall_clock_us();
    platform::ScopedLock hold(lock_);
    if (gone == departure_written_.load()) return;
    departure_written_.store(gone);
    if (!gone) return;
    if (in_frame()) {
      break_frame();
    } else {
      write_pending();
      forget_frame();
    }
    char time[kTimeText];
    time_text(wall_us, time);
    write_line(format_gone_line(time, pid_, label_, line_, sizeof line_));
  }

  // Writes the line in line_. A line that will start a new file goes with the session's note
  // ahead of it, so that each file says how it was masked before its first traffic line.
  void write_line(size_t length) {
    if (file_ == nullptr) return;
    if (length >= sizeof line_) length = sizeof line_ - 1;
    const int64_t size = platform::trace_file_size(file_);
    const bool starts_file = size > 0 && !fits(static_cast<uint64_t>(size), length);
    size_t at = 0;
    if (starts_file) {
      at = note_line(session_note(), text_, sizeof text_);
    } else if (after_short_) {
      // The file ends inside a line that was cut: this one starts on a line of its own.
      text_[at++] = '\n';
    }
    memcpy(text_ + at, line_, length);
    const platform::TraceRotation rotation = append(text_, at + length);
    // Another session's line filled the file first, and this one began the new file.
    if (rotation == platform::TraceRotation::kRotated && !starts_file) write_note(session_note());
  }

  // True when `length` more bytes keep a file of `size` bytes within the limit.
  bool fits(uint64_t size, size_t length) const {
    return length <= limit_.max_bytes && size <= limit_.max_bytes - length;
  }

  // One note line of this session into `out`; its length, cut to what `out` holds.
  size_t note_line(const char *note, char *out, size_t size) {
    char time[kTimeText];
    time_text(clock_->wall_clock_us(), time);
    const size_t n = format_note_line(time, pid_, label_, note, out, size);
    return n < size ? n : size - 1;
  }

  // A note line in note_, after a newline when the file ends inside a cut line; its length.
  size_t note_text(const char *note) {
    size_t at = 0;
    if (after_short_) note_[at++] = '\n';
    return at + note_line(note, note_ + at, sizeof note_ - at);
  }

  void write_note(const char *note) {
    if (file_ != nullptr) append(note_, note_text(note));
  }

  // Appends `text` within the session's limit. A file that can no longer be kept within it ends
  // the tracing of this port, with a note that says why; one that fails to write ends it too.
  platform::TraceRotation append(const char *text, size_t length) {
    const platform::TraceAppend result =
        platform::append_to_trace_file_rotating(file_, limit_, text, length);
    if (result.rotation == platform::TraceRotation::kCannotRotate ||
        result.rotation == platform::TraceRotation::kCannotFollow) {
      stop(result);
    } else if (result.write == platform::TraceWrite::kFailed) {
      platform::close_trace_file(file_);
      file_ = nullptr;
    } else {
      after_short_ = result.write == platform::TraceWrite::kShort;
    }
    return result.rotation;
  }

  // Writes the last note of a session whose file cannot go on, into the file the handle still
  // holds (past its limit by this one line), and closes it.
  void stop(const platform::TraceAppend &result) {
    const bool rotating = result.rotation == platform::TraceRotation::kCannotRotate;
    const bool refused = result.refusal != platform::TraceFileRefusal::kNone;
    const char *file = !rotating ? "the file now at the path"
                       : refused ? "the new file"
                                 : "the full file";
    const char *reason = refused    ? platform::trace_file_refusal_text(result.refusal)
                         : rotating ? "cannot be moved aside"
                                    : "cannot be opened";
    char why[kMaxNoteText];
    snprintf(why, sizeof why, "tracing stopped: %s %s", file, reason);
    platform::append_trace_text(file_, note_, note_text(why));
    platform::close_trace_file(file_);
    file_ = nullptr;
  }

  // `part`: the bytes are a unit of their own, or the rest of a frame whose start an earlier
  // line showed.
  void write_unit(Direction direction, const uint8_t *bytes, size_t length, uint64_t wall_us,
                  link_text::Part part = link_text::Part::kUnit) {
    memcpy(unit_, bytes, length);
    if (!clear_) {
      if (part == link_text::Part::kUnit) {
        mask_card_data(unit_, length);
      } else {
        mask_frame_rest(unit_, length, part == link_text::Part::kRestFromCheck);
      }
    }
    char time[kTimeText];
    time_text(wall_us, time);
    write_line(format_traffic_line(time, pid_, label_, direction, unit_, length, line_,
                                   sizeof line_, part));
  }

  // Writes the received bytes gathered so far as one unit; what frame they belong to stays as it
  // was.
  void write_pending() {
    if (pending_length_ == 0) return;
    write_unit(Direction::kPadToHost, pending_, pending_length_, pending_wall_us_,
               !frame_rest_       ? link_text::Part::kUnit
               : rest_from_check_ ? link_text::Part::kRestFromCheck
                                  : link_text::Part::kRestOfText);
    pending_length_ = 0;
  }

  // The next received byte begins a unit of its own.
  void forget_frame() {
    frame_ = link::FrameReader();
    frame_rest_ = false;
  }

  // True while the received bytes are inside a frame: one that has begun and not completed, or
  // the rest of one whose start was already written.
  bool in_frame() const { return frame_rest_ || (pending_length_ > 0 && frame_.framed()); }

  // Where the text at the end of the pending run of other bytes may still go on with the next
  // byte: from the start of a digit run that reaches its end, or of the text after a track
  // separator (up to a field separator). pending_length_ when nothing there can go on.
  size_t open_text_start() const {
    size_t segment = 0;  // after the last control character or field separator
    for (size_t i = pending_length_; i > 0; --i) {
      if (pending_[i - 1] < 0x20) {
        segment = i;
        break;
      }
    }
    for (size_t i = segment; i < pending_length_; ++i) {
      const uint8_t byte = pending_[i];
      if (byte == '=' || byte == '^' || byte == 'D' || byte == 'd') return segment;
    }
    size_t start = pending_length_;
    while (start > segment) {
      const uint8_t before = pending_[start - 1];
      const bool joined = is_group_joiner(before) && start - 1 > segment &&
                          is_digit(pending_[start - 2]) &&
                          (start == pending_length_ || is_digit(pending_[start]));
      if (!is_digit(before) && !joined) break;
      --start;
    }
    return start;
  }

  // The host speaks, or the exchange ended, `now_us` on the monotonic clock.
  void cut_received(uint64_t now_us) {
    const uint64_t quiet = have_received_ ? now_us - last_received_us_ : UINT64_MAX;
    if (in_frame()) {
      // The host speaks into a frame only once the link has given up on it.
      break_frame();
      return;
    }
    // A digit run or a track that reaches the end of what came waits for the next byte or the
    // unit pause, so that it is masked whole.
    if (quiet <= kUnitPauseUs && open_text_start() < pending_length_) return;
    write_pending();
    forget_frame();
  }

  // A frame that will not complete: what came of it is written now, every digit masked, and
  // what is still to come of it is masked the same way, up to its check character, a new frame,
  // or an ACK or NAK before its end character.
  void break_frame() {
    write_pending();
    frame_rest_ = true;
  }

  // The unit being gathered has filled the buffer.
  void write_full_unit() {
    if (in_frame()) {
      break_frame();
      return;
    }
    // Text that may go on moves to the head of the next unit, unless it fills the buffer.
    const size_t open = open_text_start();
    if (open == 0 || open == pending_length_) {
      write_pending();
      forget_frame();
      return;
    }
    write_unit(Direction::kPadToHost, pending_, open, pending_wall_us_);
    memmove(pending_, pending_ + open, pending_length_ - open);
    pending_length_ -= open;
  }

  // Adds one received byte to the unit being gathered; writes the unit when the byte ends it.
  void add_received(uint8_t byte, uint64_t wall_us) {
    // A new frame, or an acknowledgement that cannot be its check character, ends what was
    // left of a frame that did not complete.
    const bool acknowledgement = byte == link::kACK || byte == link::kNAK;
    if (frame_rest_ && (link::is_start(byte) || (acknowledgement && !frame_.awaits_check()))) {
      write_pending();
      forget_frame();
    }
    const bool control = link::control_name(byte) != nullptr;
    // A run of other bytes ends before a control character.
    if (pending_length_ > 0 && !in_frame() && control) {
      write_pending();
      forget_frame();
    }
    if (pending_length_ == 0) {
      pending_wall_us_ = wall_us;
      rest_from_check_ = frame_rest_ && frame_.awaits_check();
    }
    pending_[pending_length_++] = byte;
    // A frame ends with its check character; outside one, a control character is a unit of its
    // own.
    const bool completes = frame_.add(byte);
    if (completes || (!frame_rest_ && !frame_.framed() && control)) {
      write_pending();
      forget_frame();
    } else if (pending_length_ == kMaxUnit) {
      write_full_unit();
    }
  }

  void sent(const uint8_t *bytes, uint32_t length) {
    if (bytes == nullptr || length == 0) return;
    const uint64_t wall_us = clock_->wall_clock_us();
    const uint64_t now_us = clock_->monotonic_us();
    platform::ScopedLock hold(lock_);
    cut_received(now_us);  // what the pad said before the host spoke
    for (uint32_t at = 0; at < length; at += static_cast<uint32_t>(kMaxUnit)) {
      const size_t piece = length - at < kMaxUnit ? length - at : kMaxUnit;
      write_unit(Direction::kHostToPad, bytes + at, piece, wall_us);
    }
  }

  void received(const uint8_t *bytes, uint32_t length) {
    const uint64_t wall_us = clock_->wall_clock_us();
    const uint64_t now_us = clock_->monotonic_us();
    platform::ScopedLock hold(lock_);
    // Inside a frame only the frame pause ends the unit, so that a frame the link accepts is
    // one unit with its check character; a frame quiet for longer is broken.
    if (have_received_) {
      const uint64_t quiet = now_us - last_received_us_;
      if (in_frame()) {
        if (quiet > kFramePauseUs) break_frame();
      } else if (quiet > kUnitPauseUs) {
        write_pending();
        forget_frame();
      }
    }
    last_received_us_ = now_us;
    have_received_ = true;
    for (uint32_t i = 0; i < length; ++i) add_received(bytes[i], wall_us);
  }

  platform::SerialDevice *device_;
  TraceClock *clock_;
  bool opened_ = false;  // the pad said it opened (caller's thread only)
  platform::LockHandle lock_ = nullptr;
  platform::TraceFileHandle file_ = nullptr;
  platform::TraceFileLimit limit_{nullptr, nullptr, kDefaultMaxBytes};
  // The last write was cut: the file ends inside a line.
  bool after_short_ = false;
  uint32_t pid_ = 0;
  bool clear_ = false;
  // The rest of a packet that the device took only in part (caller's thread only).
  const uint8_t *rest_ = nullptr;
  uint32_t rest_length_ = 0;
  // The received unit so far: a packet from its start character, the rest of one that did not
  // complete, or a run of other bytes.
  size_t pending_length_ = 0;
  link::FrameReader frame_;       // the frame of the unit, or the one whose rest is coming
  bool frame_rest_ = false;       // the unit is the rest of a frame that an earlier line began
  bool rest_from_check_ = false;  // and it begins with the frame's check character
  uint64_t pending_wall_us_ = 0;  // when its first byte came
  uint64_t last_received_us_ = 0;
  bool have_received_ = false;
  // A `gone` line stands for the device's present departure; read outside the lock.
  std::atomic<bool> departure_written_{false};
  char path_[kMaxPath];
  char rotated_[kMaxPath + 2];
  char label_[kMaxPortLabel];
  uint8_t pending_[kMaxUnit];
  // Scratch for a unit being masked and for the line, used under the lock.
  uint8_t unit_[kMaxUnit];
  char line_[kMaxLine];
  // A line with what goes ahead of it (a newline, or the note that begins a new file), and a
  // note line of its own.
  char text_[kMaxNoteLine + kMaxLine];
  char note_[kMaxNoteLine];
};

}  // namespace

platform::SerialDevice *trace_device(platform::SerialDevice *device, const char *label) {
  return trace_device(device, label, platform_clock());
}

platform::SerialDevice *trace_device(platform::SerialDevice *device, const char *label,
                                     TraceClock *clock) {
  char path[kMaxPath];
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
  if (traced != nullptr) traced->exchange_ended(status, duration_us);
}

void pad_opened(platform::SerialDevice *device, const char *version) {
  TracedDevice *traced = dynamic_cast<TracedDevice *>(device);
  if (traced != nullptr) traced->opened(version);
}

void pad_open_failed(platform::SerialDevice *device) {
  const platform::OpenOutcome &outcome = platform::last_open_outcome();
  TracedDevice *traced = dynamic_cast<TracedDevice *>(device);
  if (traced != nullptr) {
    traced->open_failed(outcome);
    return;
  }
  // No device was traced: the line goes into a session of its own, labelled as the open was.
  char path[kMaxPath];
  if (!trace_target(path, sizeof path)) return;
  TracedDevice *session = new (std::nothrow) TracedDevice(nullptr, platform_clock());
  if (session == nullptr) return;
  char label[kMaxPortLabel];
  platform::opening_label(label, sizeof label);
  if (session->start(path, label)) session->open_failed(outcome);
  delete session;
}

void pad_closing(platform::SerialDevice *device) {
  TracedDevice *traced = dynamic_cast<TracedDevice *>(device);
  if (traced != nullptr) traced->closing();
}

}  // namespace trace
}  // namespace pdvkit
