// The lines of a trace file, written into the caller's buffer without the C library's formatting.
#include "trace/file_line.h"

#include "link/status_names.h"
#include "trace/bounded_text.h"

namespace pdvkit {
namespace trace {
namespace {

void add_head(BoundedText &text, const char *time, uint32_t pid, const char *label) {
  text.add(time);
  text.add("  pid ");
  text.add_decimal(pid);
  text.add("  ");
  text.add(label, kMaxPortLabel - 1);
  text.add("  ");
}

}  // namespace

void format_time(const platform::LocalTime &time, unsigned millisecond, char out[kTimeText]) {
  BoundedText text(out, kTimeText);
  const struct {
    unsigned value;
    unsigned modulus;
    size_t width;
    char after;
  } fields[] = {{time.year, 10000, 4, '-'},  {time.month, 100, 2, '-'},  {time.day, 100, 2, ' '},
                {time.hour, 100, 2, ':'},    {time.minute, 100, 2, ':'}, {time.second, 100, 2, '.'},
                {millisecond, 1000, 3, '\0'}};
  for (const auto &field : fields) {
    text.add_decimal(field.value % field.modulus, field.width, 0, false, '0');
    if (field.after != '\0') text.add(field.after);
  }
}

void format_port_label(uint8_t port, const char *device_name, char out[kMaxPortLabel]) {
  BoundedText text(out, kMaxPortLabel);
  text.add("COM");
  text.add_decimal(port);
  text.add(" = ");
  text.add(device_name != nullptr ? device_name : "?");
}

size_t format_traffic_line(const char *time, uint32_t pid, const char *label,
                           link_text::Direction direction, const uint8_t *bytes, size_t length,
                           char *out, size_t size, link_text::Part part) {
  if (length > kMaxUnit) length = kMaxUnit;
  BoundedText text(out, size);
  add_head(text, time, pid, label);
  text.add(link_text::direction_label(direction));
  text.add("  ");
  for (size_t i = 0; i < length; ++i) {
    if (i > 0) text.add(' ');
    text.add_hex(bytes[i], true);
  }
  text.add("  ");
  text.add_written([&](char *at, size_t room) {
    return part == link_text::Part::kUnit
               ? link_text::name_unit(bytes, length, at, room)
               : link_text::name_frame_rest(bytes, length, part, at, room);
  });
  text.add('\n');
  return text.length();
}

size_t format_end_line(const char *time, uint32_t pid, const char *label, uint16_t status,
                       uint64_t duration_us, char *out, size_t size) {
  BoundedText text(out, size);
  add_head(text, time, pid, label);
  text.add("end  ");
  text.add(status_name(status));
  text.add("  ");
  text.add_decimal((duration_us + 500) / 1000);
  text.add(" ms\n");
  return text.length();
}

size_t format_note_line(const char *time, uint32_t pid, const char *label, const char *note,
                        char *out, size_t size) {
  BoundedText text(out, size);
  add_head(text, time, pid, label);
  text.add("note  ");
  text.add(note);
  text.add('\n');
  return text.length();
}

size_t format_gone_line(const char *time, uint32_t pid, const char *label, char *out, size_t size) {
  BoundedText text(out, size);
  add_head(text, time, pid, label);
  text.add("gone\n");
  return text.length();
}

}  // namespace trace
}  // namespace pdvkit
