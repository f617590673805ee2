// The text of the link, into the caller's buffer.
#include "trace/link_text.h"

#include "link/frame.h"
#include "trace/bounded_text.h"

namespace pdvkit {
namespace link_text {
namespace {

using trace::BoundedText;

constexpr size_t kNamedBytes = 64;  // the names stop after this many bytes, then give the count
constexpr size_t kHexBytes = 16;    // the hex column shows this many, then "..."
constexpr size_t kHexColumn = 20;   // the hex column is padded to this width

bool is_quoted(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '\'';
}

// The formatting works on any run that `at(i)` reads: a plain byte array or the bytes of a
// timed unit, without copying either.
template <typename ByteAt>
void add_names(BoundedText &text, ByteAt at, size_t length) {
  const size_t begin = text.length();
  bool in_quotes = false;
  for (size_t i = 0; i < length; ++i) {
    if (i == kNamedBytes) {
      if (in_quotes) text.add('\'');
      text.add(" ... (");
      text.add_decimal(length);
      text.add(" bytes)");
      return;
    }
    const uint8_t b = at(i);
    if (is_quoted(b)) {
      if (!in_quotes) {
        if (text.length() > begin) text.add(' ');
        text.add('\'');
        in_quotes = true;
      }
      text.add(static_cast<char>(b));
      continue;
    }
    if (in_quotes) text.add('\'');
    in_quotes = false;
    if (text.length() > begin) text.add(' ');
    const char *name = link::control_name(b);
    if (name != nullptr) {
      text.add(name);
    } else {
      text.add("0x");
      text.add_hex(b);
    }
  }
  if (in_quotes) text.add('\'');
}

// The names of a unit, with the check character of a whole packet (and the expected one when it
// is wrong) or a note that the packet has no end.
template <typename ByteAt>
void add_unit_names(BoundedText &text, ByteAt at, size_t length) {
  if (length > 0 && link::frame_length_of(at, length) == length) {
    add_names(text, at, length - 1);
    const uint8_t expected =
        link::check_character_of([&at](size_t i) { return at(i + 1); }, length - 2);
    const uint8_t check = at(length - 1);
    text.add(" LRC=");
    text.add_hex(check);
    if (check != expected) {
      text.add(" (wrong, ");
      text.add_hex(expected);
      text.add(" expected)");
    }
  } else {
    add_names(text, at, length);
    if (length > 0 && link::is_start(at(0))) text.add("  (no end character)");
  }
}

template <typename ByteAt>
void add_event(BoundedText &text, Direction direction, ByteAt at, size_t length) {
  text.add(direction_label(direction));
  text.add("  ");
  const size_t hex_begin = text.length();
  for (size_t i = 0; i < length && i < kHexBytes; ++i) {
    text.add_hex(at(i));
    text.add(' ');
  }
  if (length > kHexBytes) text.add("...");
  while (text.length() - hex_begin < kHexColumn) text.add(' ');
  text.add("  ");
  add_unit_names(text, at, length);
}

}  // namespace

const char *direction_label(Direction direction) {
  return direction == Direction::kHostToPad ? "host > pad" : "pad > host";
}

size_t name_bytes(const uint8_t *bytes, size_t length, char *out, size_t size) {
  BoundedText text(out, size);
  add_names(
      text, [bytes](size_t i) { return bytes[i]; }, length);
  return text.length();
}

size_t name_unit(const uint8_t *bytes, size_t length, char *out, size_t size) {
  BoundedText text(out, size);
  add_unit_names(
      text, [bytes](size_t i) { return bytes[i]; }, length);
  return text.length();
}

size_t name_frame_rest(const uint8_t *bytes, size_t length, Part part, uint8_t start, char *out,
                       size_t size) {
  BoundedText text(out, size);
  link::FrameReader frame = link::frame_after_start(start);
  if (part == Part::kRestFromCheck) frame.add(link::end_for(start));
  size_t named = 0;
  while (named < length && !frame.awaits_check()) frame.add(bytes[named++]);
  add_names(
      text, [bytes](size_t i) { return bytes[i]; }, named);
  if (named < length) {
    if (named > 0) text.add(' ');
    text.add("LRC=");
    text.add_hex(bytes[named]);
    // More after the check character is named as any bytes are.
    if (named + 1 < length) {
      text.add(' ');
      add_names(
          text, [bytes, named](size_t i) { return bytes[named + 1 + i]; }, length - named - 1);
    }
  }
  text.add("  (the rest of a frame)");
  return text.length();
}

size_t format_event(Direction direction, const uint8_t *bytes, size_t length, char *out,
                    size_t size) {
  BoundedText text(out, size);
  add_event(
      text, direction, [bytes](size_t i) { return bytes[i]; }, length);
  return text.length();
}

}  // namespace link_text
}  // namespace pdvkit
