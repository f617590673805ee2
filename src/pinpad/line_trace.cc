// The text of a line trace.
#include "pinpad/line_trace.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace pdvkit {
namespace line_trace {
namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kSo = 0x0E;
constexpr uint8_t kSi = 0x0F;
constexpr uint8_t kNak = 0x15;

constexpr size_t kNamedBytes = 64;  // name_bytes names this many, then gives the count
constexpr size_t kHexBytes = 16;    // the hex column shows this many, then "..."
constexpr size_t kHexColumn = 20;   // the hex column is padded to this width
// Bytes further apart than this belong to different units.
constexpr std::chrono::milliseconds kUnitPause{400};

// Appends to a caller's buffer without ever writing past it, and counts what the whole text
// would need.
class BoundedText {
 public:
  BoundedText(char *out, size_t size) : out_(out), size_(size) { terminate(); }

  void add(const char *text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (length_ + 1 < size_) out_[length_] = text[i];
      ++length_;
    }
    terminate();
  }
  void add(const char *text) { add(text, strlen(text)); }
  void add(char c) { add(&c, 1); }
  void add_format(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    char piece[64];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n <= 0) return;
    const size_t count = static_cast<size_t>(n);
    add(piece, count < sizeof piece ? count : sizeof piece - 1);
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
  return byte == kStx || byte == kSi;
}
uint8_t end_of(uint8_t start) {
  return start == kStx ? kEtx : kSo;
}

bool is_quoted(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '\'';
}

void add_names(BoundedText &text, const uint8_t *bytes, size_t length) {
  const size_t begin = text.length();
  bool in_quotes = false;
  for (size_t i = 0; i < length; ++i) {
    if (i == kNamedBytes) {
      if (in_quotes) text.add('\'');
      text.add(" ... (");
      text.add(std::to_string(length).c_str());
      text.add(" bytes)");
      return;
    }
    const uint8_t b = bytes[i];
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
      text.add_format("0x%02X", b);
    }
  }
  if (in_quotes) text.add('\'');
}

// The index of the end character of the packet at bytes[0], or `length` when it has none.
size_t find_end(const uint8_t *bytes, size_t length) {
  const uint8_t end = end_of(bytes[0]);
  for (size_t i = 1; i < length; ++i) {
    if (bytes[i] == end) return i;
  }
  return length;
}

uint8_t check_character(const uint8_t *data, size_t length) {
  uint8_t check = 0;
  for (size_t i = 0; i < length; ++i) check ^= data[i];
  return check;
}

// Where the unit that starts at `first` ends (one past its last byte).
size_t unit_end(const std::vector<TimedByte> &bytes, size_t first) {
  const bool packet = is_start(bytes[first].byte);
  const uint8_t end = end_of(bytes[first].byte);
  for (size_t j = first; j < bytes.size(); ++j) {
    if (bytes[j].direction != bytes[first].direction) return j;
    if (j > first && bytes[j].when - bytes[j - 1].when > kUnitPause) return j;
    const bool control = control_name(bytes[j].byte) != nullptr;
    if (packet) {
      // A packet ends one byte after its end character: the check character.
      if (j - first >= 2 && bytes[j - 1].byte == end) return j + 1;
    } else if (control) {
      return j == first ? j + 1 : j;
    }
  }
  return bytes.size();
}

}  // namespace

const char *direction_label(Direction direction) {
  return direction == Direction::kHostToPad ? "host > pad" : "pad > host";
}

const char *control_name(uint8_t byte) {
  switch (byte) {
    case kStx:
      return "STX";
    case kEtx:
      return "ETX";
    case kAck:
      return "ACK";
    case kSo:
      return "SO";
    case kSi:
      return "SI";
    case kNak:
      return "NAK";
    default:
      return nullptr;
  }
}

size_t name_bytes(const uint8_t *bytes, size_t length, char *out, size_t size) {
  BoundedText text(out, size);
  add_names(text, bytes, length);
  return text.length();
}

std::string name_bytes(const uint8_t *bytes, size_t length) {
  char out[kMaxEventText];
  const size_t n = name_bytes(bytes, length, out, sizeof out);
  return std::string(out, n < sizeof out ? n : sizeof out - 1);
}

size_t format_event(Direction direction, const uint8_t *bytes, size_t length, char *out,
                    size_t size) {
  BoundedText text(out, size);
  text.add(direction_label(direction));
  text.add("  ");
  const size_t hex_begin = text.length();
  for (size_t i = 0; i < length && i < kHexBytes; ++i) text.add_format("%02X ", bytes[i]);
  if (length > kHexBytes) text.add("...");
  while (text.length() - hex_begin < kHexColumn) text.add(' ');
  text.add("  ");

  const bool packet = length > 0 && is_start(bytes[0]);
  const bool complete = packet && length >= 3 && find_end(bytes, length) == length - 2;
  if (complete) {
    add_names(text, bytes, length - 1);
    const uint8_t check = bytes[length - 1];
    const uint8_t expected = check_character(bytes + 1, length - 2);
    if (check == expected) {
      text.add_format(" LRC=%02X", check);
    } else {
      text.add_format(" LRC=%02X (wrong, %02X expected)", check, expected);
    }
  } else {
    add_names(text, bytes, length);
    if (packet) text.add("  (no end character)");
  }
  return text.length();
}

std::string format_event(Direction direction, const uint8_t *bytes, size_t length) {
  char out[kMaxEventText];
  const size_t n = format_event(direction, bytes, length, out, sizeof out);
  return std::string(out, n < sizeof out ? n : sizeof out - 1);
}

std::string format_trace(const std::vector<TimedByte> &bytes,
                         std::chrono::steady_clock::time_point origin) {
  std::string trace;
  std::vector<uint8_t> unit;
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t end = unit_end(bytes, i);
    unit.clear();
    for (size_t k = i; k < end; ++k) unit.push_back(bytes[k].byte);
    const double ms = std::chrono::duration<double, std::milli>(bytes[i].when - origin).count();
    char head[32];
    snprintf(head, sizeof head, "%10.3f ms  ", ms);
    trace += head;
    trace += format_event(bytes[i].direction, unit.data(), unit.size());
    trace += '\n';
    i = end;
  }
  return trace;
}

}  // namespace line_trace
}  // namespace pdvkit
