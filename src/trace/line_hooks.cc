// The line trace of the pad link: one session for each traced port, in a fixed table, each with
// its file, its lock and the received bytes that do not make a whole unit yet.
#include "trace/line_hooks.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/control_characters.h"
#include "platform/platform.h"
#include "platform/trace_file.h"
#include "trace/card_mask.h"
#include "trace/trace_line.h"

namespace pdvkit {
namespace trace {
namespace {

using line_trace::Direction;
using namespace pdvkit::control_characters;

constexpr size_t kSessions = 16;  // ports traced at once in one process; more are not traced
constexpr size_t kMaxPath = 1024;
constexpr uint64_t kDefaultMaxBytes = 10ull * 1024 * 1024;
// Received bytes further apart than this belong to different units, as in the trace text.
constexpr uint64_t kUnitPauseUs = 400000;
constexpr char kClearNote[] =
    "card data is NOT masked in this file (PDVKIT_TRACE_CLEAR=1, for lab use only)";

struct Session {
  std::atomic<const void *> port{nullptr};  // the key; null while the slot is free
  platform::LockHandle lock = nullptr;
  platform::TraceFileHandle file = nullptr;
  uint64_t max_bytes = kDefaultMaxBytes;
  // The received unit so far (in `pending`): a packet from its start character, or a run of
  // other bytes.
  size_t pending_length = 0;
  uint64_t pending_wall_us = 0;  // when its first byte came
  uint64_t last_received_us = 0;
  uint32_t pid = 0;
  bool clear = false;
  char path[kMaxPath];
  char rotated[kMaxPath + 2];
  char label[kMaxPortLabel];
  uint8_t pending[kMaxUnit];
  // Scratch for a unit being masked and for the line, used under the lock.
  uint8_t unit[kMaxUnit];
  char line[kMaxLine];
};

Session sessions[kSessions];
std::atomic<int> traced_ports{0};

Session *find(const void *port) {
  if (traced_ports.load(std::memory_order_acquire) == 0 || port == nullptr) return nullptr;
  for (Session &s : sessions) {
    if (s.port.load(std::memory_order_acquire) == port) return &s;
  }
  return nullptr;
}

bool reopen(Session &s) {
  s.file = platform::open_trace_file(s.path);
  if (s.file == nullptr) return false;
  if (s.clear && platform::trace_file_size(s.file) == 0) {
    char time[platform::kLocalTimeText];
    platform::local_time_text(platform::wall_clock_us(), time);
    const size_t n = format_note_line(time, s.pid, s.label, kClearNote, s.line, sizeof s.line);
    platform::append_to_trace_file(s.file, s.line, n < sizeof s.line ? n : sizeof s.line - 1);
  }
  return true;
}

// Writes one line, first starting a new file when this one has passed its size. A file that
// fails is dropped: the port goes on untraced.
void write_line(Session &s, size_t length) {
  if (s.file == nullptr) return;
  if (length >= sizeof s.line) length = sizeof s.line - 1;
  const int64_t size = platform::trace_file_size(s.file);
  if (size > 0 && static_cast<uint64_t>(size) + length > s.max_bytes) {
    // Another process may have rotated the file already; then this one only follows it.
    if (platform::trace_file_is_at(s.file, s.path)) platform::replace_file(s.path, s.rotated);
    platform::close_trace_file(s.file);
    s.file = nullptr;
    if (!reopen(s)) return;
  }
  if (!platform::append_to_trace_file(s.file, s.line, length)) {
    platform::close_trace_file(s.file);
    s.file = nullptr;
  }
}

void write_unit(Session &s, Direction direction, const uint8_t *bytes, size_t length,
                uint64_t wall_us) {
  memcpy(s.unit, bytes, length);
  if (!s.clear) mask_card_data(s.unit, length);
  char time[platform::kLocalTimeText];
  platform::local_time_text(wall_us, time);
  write_line(s, format_traffic_line(time, s.pid, s.label, direction, s.unit, length, s.line,
                                    sizeof s.line));
}

void flush_received(Session &s) {
  if (s.pending_length == 0) return;
  write_unit(s, Direction::kPadToHost, s.pending, s.pending_length, s.pending_wall_us);
  s.pending_length = 0;
}

bool is_start(uint8_t byte) {
  return byte == kSTX || byte == kSI;
}

bool is_control(uint8_t byte) {
  return line_trace::control_name(byte) != nullptr;
}

// Adds one received byte to the unit being gathered; writes the unit when the byte ends it.
void add_received(Session &s, uint8_t byte, uint64_t wall_us) {
  if (s.pending_length > 0 && !is_start(s.pending[0]) && is_control(byte)) {
    flush_received(s);  // a run of other bytes ends before a control character
  }
  if (s.pending_length == 0) s.pending_wall_us = wall_us;
  s.pending[s.pending_length++] = byte;
  const bool packet = is_start(s.pending[0]);
  const uint8_t end = s.pending[0] == kSTX ? kETX : kSO;
  // A packet ends with the check character after its end character; a control character is a
  // unit of its own.
  const bool ended =
      packet ? s.pending_length >= 3 && s.pending[s.pending_length - 2] == end : is_control(byte);
  if (ended || s.pending_length == kMaxUnit) flush_received(s);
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

void make_label(Session &s, uint8_t number) {
  char device[kMaxPortLabel];
  if (!platform::port_device_name(number, device, sizeof device)) memcpy(device, "?", 2);
  // "COM" + up to three digits + " = " + the device, cut to the label's size.
  char head[16] = "COM";
  size_t n = 3;
  char digits[4];
  size_t d = 0;
  unsigned value = number;
  do {
    digits[d++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (d > 0) head[n++] = digits[--d];
  memcpy(head + n, " = ", 4);
  const size_t head_length = strlen(head);
  const size_t device_length = strnlen(device, sizeof s.label - head_length - 1);
  memcpy(s.label, head, head_length);
  memcpy(s.label + head_length, device, device_length);
  s.label[head_length + device_length] = '\0';
}

}  // namespace

void port_opened(const void *port, uint8_t number) {
  char path[kMaxPath];
  if (port == nullptr || !platform::read_environment("PDVKIT_TRACE", path, sizeof path)) return;
  for (Session &s : sessions) {
    const void *expected = nullptr;
    // The slot is claimed with a placeholder, so that no hook finds it before it is ready.
    if (!s.port.compare_exchange_strong(expected, &s, std::memory_order_acq_rel)) continue;
    memcpy(s.path, path, strlen(path) + 1);
    memcpy(s.rotated, path, strlen(path));
    memcpy(s.rotated + strlen(path), ".1", 3);
    char clear[8];
    s.clear = platform::read_environment("PDVKIT_TRACE_CLEAR", clear, sizeof clear) &&
              strcmp(clear, "1") == 0;
    s.max_bytes = max_bytes_from_environment();
    s.pid = platform::process_id();
    s.pending_length = 0;
    s.last_received_us = 0;
    make_label(s, number);
    s.lock = platform::create_lock();
    if (s.lock == nullptr || !reopen(s)) {
      if (s.lock != nullptr) platform::destroy_lock(s.lock);
      s.lock = nullptr;
      s.port.store(nullptr, std::memory_order_release);
      return;
    }
    if (s.clear) {
      // Also at the start of each session, for a file that masked traces came before.
      char time[platform::kLocalTimeText];
      platform::local_time_text(platform::wall_clock_us(), time);
      write_line(s, format_note_line(time, s.pid, s.label, kClearNote, s.line, sizeof s.line));
    }
    traced_ports.fetch_add(1, std::memory_order_acq_rel);
    s.port.store(port, std::memory_order_release);
    return;
  }
}

void port_closed(const void *port) {
  Session *s = find(port);
  if (s == nullptr) return;
  {
    platform::ScopedLock hold(s->lock);
    flush_received(*s);
    platform::close_trace_file(s->file);
    s->file = nullptr;
  }
  platform::destroy_lock(s->lock);
  s->lock = nullptr;
  traced_ports.fetch_sub(1, std::memory_order_acq_rel);
  s->port.store(nullptr, std::memory_order_release);
}

void bytes_sent(const void *port, const uint8_t *bytes, uint32_t length) {
  Session *s = find(port);
  if (s == nullptr || bytes == nullptr || length == 0) return;
  const uint64_t wall_us = platform::wall_clock_us();
  platform::ScopedLock hold(s->lock);
  flush_received(*s);  // what the pad said before the host spoke
  for (uint32_t at = 0; at < length; at += static_cast<uint32_t>(kMaxUnit)) {
    const size_t piece = length - at < kMaxUnit ? length - at : kMaxUnit;
    write_unit(*s, Direction::kHostToPad, bytes + at, piece, wall_us);
  }
}

void bytes_received(const void *port, const uint8_t *bytes, uint32_t length) {
  Session *s = find(port);
  if (s == nullptr || bytes == nullptr || length == 0) return;
  const uint64_t wall_us = platform::wall_clock_us();
  const uint64_t now_us = platform::monotonic_us();
  platform::ScopedLock hold(s->lock);
  if (s->last_received_us != 0 && now_us - s->last_received_us > kUnitPauseUs) flush_received(*s);
  s->last_received_us = now_us;
  for (uint32_t i = 0; i < length; ++i) add_received(*s, bytes[i], wall_us);
}

uint64_t exchange_started() {
  return traced_ports.load(std::memory_order_acquire) == 0 ? 0 : platform::monotonic_us();
}

void exchange_ended(const void *port, uint16_t status, uint64_t started) {
  Session *s = find(port);
  if (s == nullptr) return;
  const uint64_t now_us = platform::monotonic_us();
  const uint64_t duration = started != 0 && now_us > started ? now_us - started : 0;
  char time[platform::kLocalTimeText];
  platform::local_time_text(platform::wall_clock_us(), time);
  platform::ScopedLock hold(s->lock);
  flush_received(*s);
  write_line(*s,
             format_end_line(time, s->pid, s->label, status, duration, s->line, sizeof s->line));
}

}  // namespace trace
}  // namespace pdvkit

const void *PdvkitPadLine::of(const VERProtPinPad &pad) {
  return &pad.port;
}
