// The lines of a trace file, written into the caller's buffer without the C library's formatting.
#include "trace/file_line.h"

#include <stddef.h>
#include <string.h>

#include "link/status_names.h"
#include "trace/bounded_text.h"
#include "trace/card_mask.h"

namespace pdvkit {
namespace trace {
namespace {

// The longest program name a line holds.
constexpr size_t kMaxProgram = 128;

// Every kind of line starts here, so the columns stay the same: time, pid and label, with two
// blanks after each. `time` and `label` must end in a NUL.
void add_head(BoundedText &text, const char *time, uint32_t pid, const char *label) {
  text.add(time);
  text.add("  pid ");
  text.add_decimal(pid);
  text.add("  ");
  text.add(label, kMaxPortLabel - 1);
  text.add("  ");
}

}  // namespace

// The seven fields and their separators come to 23 characters, which with the NUL fill kTimeText
// exactly.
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
    // The width of add_decimal is only a minimum, so the modulus is what stops a large value from
    // widening its field: year 12025 gives "2025", where five digits would push the last
    // millisecond digit out of the buffer.
    text.add_decimal(field.value % field.modulus, field.width, 0, false, '0');
    if (field.after != '\0') text.add(field.after);
  }
}

// Reads the local date and time as if they were UTC, counts their seconds since 1970 and subtracts
// the true UTC seconds; what remains is the offset. Both arguments must describe the same moment.
int64_t utc_offset_minutes(const platform::LocalTime &local, uint64_t wall_seconds) {
  // Days since 1970-01-01 of the local calendar date (the proleptic Gregorian calendar).
  const int64_t month = local.month;
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end.
  const int64_t year = static_cast<int64_t>(local.year) - (month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative year is shifted first to round down to its
  // 400-year era.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  // Day 0 is 1 March. With months numbered from March, (153 * m + 2) / 5 is the days before month
  // m: April, m = 1, gives 31.
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + local.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For 1970-01-01
  // the era is 4 and day_of_era 135080, so 584388 + 135080 - 719468 = 0.
  const int64_t days = era * 146097 + day_of_era - 719468;
  const int64_t local_seconds = days * 86400 + static_cast<int64_t>(local.hour) * 3600 +
                                static_cast<int64_t>(local.minute) * 60 + local.second;
  // Signed, since local time may be behind UTC: -10799 seconds becomes -10829 after rounding and
  // divides to -180.
  const int64_t difference = local_seconds - static_cast<int64_t>(wall_seconds);
  // Offsets are whole minutes; the rounding takes up a leap second or a clock read between.
  return (difference >= 0 ? difference + 30 : difference - 30) / 60;
}

size_t format_traffic_line(const char *time, uint32_t pid, const char *label,
                           link_text::Direction direction, const uint8_t *bytes, size_t length,
                           char *out, size_t size, link_text::Part part, uint8_t frame_start) {
  // Keeps the hex column, three characters a byte, within the 3 * kMaxUnit that kMaxLine sets
  // aside for it.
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
               : link_text::name_frame_rest(bytes, length, part, frame_start, at, room);
  });
  text.add('\n');
  // May exceed what `out` holds, so a caller must limit it before writing the buffer to a file. A
  // line that was cut has lost its newline, which comes last.
  return text.length();
}

size_t format_unit_line(const char *time, uint32_t pid, const char *label,
                        link_text::Direction direction, const uint8_t *bytes, size_t length,
                        link_text::Part part, uint8_t frame_start, bool clear, uint8_t *scratch,
                        char *out, size_t size) {
  // Must come before the copy, because `scratch` has room for kMaxUnit bytes only.
  if (length > kMaxUnit) length = kMaxUnit;
  // memcpy may not be given a null pointer even for zero bytes, so an empty unit skips it.
  if (length > 0) memcpy(scratch, bytes, length);
  // Masking comes before formatting because the hex column and the names are both made from
  // `scratch`.
  if (!clear) mask_card_data(scratch, length);
  return format_traffic_line(time, pid, label, direction, scratch, length, out, size, part,
                             frame_start);
}

size_t format_end_line(const char *time, uint32_t pid, const char *label, uint16_t status,
                       uint64_t duration_us, char *out, size_t size) {
  BoundedText text(out, size);
  add_head(text, time, pid, label);
  text.add("end  ");
  text.add(status_name(status));
  text.add("  ");
  // Rounds to the nearest millisecond: 1080500 us shows as 1081, 499 us as 0.
  text.add_decimal((duration_us + 500) / 1000);
  text.add(" ms\n");
  return text.length();
}

size_t format_note_line(const char *time, uint32_t pid, const char *label, const char *note,
                        char *out, size_t size) {
  BoundedText text(out, size);
  add_head(text, time, pid, label);
  text.add("note  ");
  // Goes in unchanged, so the note must not hold a newline, which would split the line.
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

size_t format_open_line(const char *time, uint32_t pid, const char *label, const char *version,
                        const char *program, int64_t utc_offset, char *out, size_t size) {
  BoundedText text(out, size);
  add_head(text, time, pid, label);
  text.add("open  ok  pdvkit ");
  text.add(version);
  text.add("  program ");
  for (const char *c = program; *c != '\0' && c - program < static_cast<ptrdiff_t>(kMaxProgram);
       ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    // With blanks replaced, the name stays one word before the "utc" column. The unsigned byte
    // lets characters from 0x80 up pass as they are.
    text.add(byte <= 0x20 || byte == 0x7F ? '_' : *c);
  }
  text.add("  utc ");
  // The sign is written apart from the digits: -180 gives '-', then 180 / 60 = "03" and 180 % 60 =
  // "00".
  const uint64_t magnitude = static_cast<uint64_t>(utc_offset < 0 ? -utc_offset : utc_offset);
  text.add(utc_offset < 0 ? '-' : '+');
  text.add_decimal(magnitude / 60 % 100, 2, 0, false, '0');
  text.add_decimal(magnitude % 60, 2, 0, false, '0');
  text.add('\n');
  return text.length();
}

size_t format_open_failed_line(const char *time, uint32_t pid, const char *label,
                               const char *reason, const char *message, char *out, size_t size) {
  BoundedText text(out, size);
  add_head(text, time, pid, label);
  text.add("open  ");
  text.add(reason);
  text.add("  ");
  for (const char *c = message; *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    // Blanks may stay, as the message is the last column; a newline in it turns into '?', so the
    // entry remains one line.
    text.add(byte < 0x20 || byte == 0x7F ? '?' : *c);
  }
  text.add('\n');
  return text.length();
}

size_t format_close_line(const char *time, uint32_t pid, const char *label, char *out,
                         size_t size) {
  BoundedText text(out, size);
  add_head(text, time, pid, label);
  text.add("close\n");
  return text.length();
}

}  // namespace trace
}  // namespace pdvkit
