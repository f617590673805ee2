// The text of a line trace. It writes only into the caller's buffer and calls nothing that
// allocates or formats through the C library, so that tracing costs the link no more than the
// text itself.
#include "pinpad/line_trace.h"

#include "pinpad/control_characters.h"

namespace pdvkit {
namespace line_trace {
namespace {

using namespace pdvkit::control_characters;

constexpr size_t kNamedBytes = 64;  // the names stop after this many bytes, then give the count
constexpr size_t kHexBytes = 16;    // the hex column shows this many, then "..."
constexpr size_t kHexColumn = 20;   // the hex column is padded to this width
constexpr size_t kTimeColumn = 10;  // the time is right-aligned in this width, before " ms"
// Bytes further apart than this belong to different units.
constexpr std::chrono::milliseconds kUnitPause{400};

// Appends to a caller's buffer without ever writing past it, and counts what the whole text
// would need.
class BoundedText {
 public:
  BoundedText(char *out, size_t size) : out_(out), size_(size) { terminate(); }

  void add(char c) {
    if (length_ + 1 < size_) out_[length_] = c;
    ++length_;
    terminate();
  }
  void add(const char *text) {
    while (*text != '\0') add(*text++);
  }
  void add_hex(uint8_t byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    add(kDigits[byte >> 4]);
    add(kDigits[byte & 0x0F]);
  }
  // `value` in decimal, right-aligned in `width` (with `fraction_digits` of it after a point).
  void add_decimal(uint64_t value, size_t width, size_t fraction_digits, bool negative) {
    char digits[32];
    size_t n = 0;
    do {
      if (n == fraction_digits && fraction_digits > 0) digits[n++] = '.';
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 || n <= fraction_digits);
    if (negative) digits[n++] = '-';
    for (size_t i = n; i < width; ++i) add(' ');
    while (n > 0) add(digits[--n]);
  }
  size_t length() const { return length_; }

 private:
  void terminate() {
    if (size_ > 0) out_[length_ < size_ ? length_ : size_ - 1] = '\0';
  }

  char *out_;
  size_t size_;
  size_t length_ = 0;
};

bool is_start(uint8_t byte) {
  return byte == kSTX || byte == kSI;
}
uint8_t end_of(uint8_t start) {
  return start == kSTX ? kETX : kSO;
}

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
      text.add_decimal(length, 0, 0, false);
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
    const char *name = control_name(b);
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
  const bool packet = length > 0 && is_start(at(0));
  // Complete: the first end character is the last byte but one, the check character last.
  size_t end = 1;
  while (packet && end < length && at(end) != end_of(at(0))) ++end;
  if (packet && length >= 3 && end == length - 2) {
    add_names(text, at, length - 1);
    // The check character is the XOR of the text and the end character.
    uint8_t expected = 0;
    for (size_t i = 1; i + 1 < length; ++i) expected ^= at(i);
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
    if (packet) text.add("  (no end character)");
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

const char *control_name(uint8_t byte) {
  static const struct {
    uint8_t byte;
    const char *name;
  } kNames[] = {{kSTX, "STX"}, {kETX, "ETX"}, {kACK, "ACK"},
                {kSO, "SO"},   {kSI, "SI"},   {kNAK, "NAK"}};
  for (const auto &entry : kNames) {
    if (entry.byte == byte) return entry.name;
  }
  return nullptr;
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

size_t format_event(Direction direction, const uint8_t *bytes, size_t length, char *out,
                    size_t size) {
  BoundedText text(out, size);
  add_event(
      text, direction, [bytes](size_t i) { return bytes[i]; }, length);
  return text.length();
}

size_t unit_length(const TimedByte *bytes, size_t count) {
  if (count == 0) return 0;
  const bool packet = is_start(bytes[0].byte);
  const uint8_t end = end_of(bytes[0].byte);
  for (size_t j = 0; j < count; ++j) {
    if (bytes[j].direction != bytes[0].direction) return j;
    if (j > 0 && bytes[j].when - bytes[j - 1].when > kUnitPause) return j;
    if (packet) {
      // A packet ends one byte after its end character, with the check character.
      if (j >= 2 && bytes[j - 1].byte == end) return j + 1;
    } else if (control_name(bytes[j].byte) != nullptr) {
      return j == 0 ? 1 : j;
    }
  }
  return count;
}

size_t format_unit(const TimedByte *unit, size_t length,
                   std::chrono::steady_clock::time_point origin, char *out, size_t size) {
  BoundedText text(out, size);
  if (length > 0) {
    // Milliseconds with three decimals: the time in microseconds, rounded to the nearest.
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(unit[0].when - origin).count();
    const bool negative = ns < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
    text.add_decimal((magnitude + 500) / 1000, kTimeColumn, 3, negative);
    text.add(" ms  ");
    add_event(
        text, unit[0].direction, [unit](size_t i) { return unit[i].byte; }, length);
  }
  text.add('\n');
  return text.length();
}

}  // namespace line_trace
}  // namespace pdvkit
