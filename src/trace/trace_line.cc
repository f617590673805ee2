// The lines of a trace file, written into the caller's buffer without the C library's formatting.
#include "trace/trace_line.h"

#include "pdvkit/pinpad.h"

namespace pdvkit {
namespace trace {
namespace {

// Appends to a caller's buffer without ever writing past it, and counts what the whole line
// would need.
class LineText {
 public:
  LineText(char *out, size_t size) : out_(out), size_(size) {
    if (size_ > 0) out_[0] = '\0';
  }
  ~LineText() {
    if (size_ > 0) out_[length_ < size_ ? length_ : size_ - 1] = '\0';
  }
  void add(char c) {
    if (length_ + 1 < size_) out_[length_] = c;
    ++length_;
  }
  void add(const char *text, size_t limit = static_cast<size_t>(-1)) {
    for (size_t i = 0; i < limit && text[i] != '\0'; ++i) add(text[i]);
  }
  void add_decimal(uint64_t value) {
    char digits[24];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) add(digits[--n]);
  }
  // The names of the text module go straight into the rest of the buffer.
  template <typename Names>
  void add_names(Names names) {
    const size_t room = length_ < size_ ? size_ - length_ : 0;
    length_ += names(room > 0 ? out_ + length_ : nullptr, room);
  }
  size_t length() const { return length_; }

 private:
  char *out_;
  size_t size_;
  size_t length_ = 0;
};

void add_head(LineText &text, const char *time, uint32_t pid, const char *label) {
  text.add(time);
  text.add("  pid ");
  text.add_decimal(pid);
  text.add("  ");
  text.add(label, kMaxPortLabel - 1);
  text.add("  ");
}

}  // namespace

size_t format_traffic_line(const char *time, uint32_t pid, const char *label,
                           line_trace::Direction direction, const uint8_t *bytes, size_t length,
                           char *out, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  if (length > kMaxUnit) length = kMaxUnit;
  LineText text(out, size);
  add_head(text, time, pid, label);
  text.add(line_trace::direction_label(direction));
  text.add("  ");
  for (size_t i = 0; i < length; ++i) {
    if (i > 0) text.add(' ');
    text.add(kDigits[bytes[i] >> 4]);
    text.add(kDigits[bytes[i] & 0x0F]);
  }
  text.add("  ");
  text.add_names([&](char *at, size_t room) {
    // name_unit always ends what it wrote with a NUL, which the newline then replaces.
    return room > 0 ? line_trace::name_unit(bytes, length, at, room)
                    : line_trace::name_unit(bytes, length, nullptr, 0);
  });
  text.add('\n');
  return text.length();
}

size_t format_end_line(const char *time, uint32_t pid, const char *label, uint16_t status,
                       uint64_t duration_us, char *out, size_t size) {
  LineText text(out, size);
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
  LineText text(out, size);
  add_head(text, time, pid, label);
  text.add("note  ");
  text.add(note);
  text.add('\n');
  return text.length();
}

}  // namespace trace
}  // namespace pdvkit
