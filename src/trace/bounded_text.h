// Text into a caller's buffer that is never written past: the one writer of the trace's text.
// Nothing here allocates or formats through the C library, so that tracing costs the link no more
// than the text itself.
#ifndef PDVKIT_TRACE_BOUNDED_TEXT_H_
#define PDVKIT_TRACE_BOUNDED_TEXT_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace trace {

// Appends to `out` (`size` bytes) at most size - 1 characters, always followed by a NUL (nothing
// at all when `size` is 0), and counts what the whole text would need, as snprintf does: a
// length() of `size` or more means the text was cut.
class BoundedText {
 public:
  BoundedText(char *out, size_t size) : out_(out), size_(size) { terminate(); }
  BoundedText(const BoundedText &) = delete;
  BoundedText &operator=(const BoundedText &) = delete;

  void add(char c) {
    if (length_ + 1 < size_) out_[length_] = c;
    ++length_;
    terminate();
  }
  // The characters of `text` up to its NUL, and at most `limit` of them.
  void add(const char *text, size_t limit = static_cast<size_t>(-1)) {
    for (size_t i = 0; i < limit && text[i] != '\0'; ++i) add(text[i]);
  }
  // Two hex digits, upper case unless `lower`.
  void add_hex(uint8_t byte, bool lower = false) {
    const char *digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    add(digits[byte >> 4]);
    add(digits[byte & 0x0F]);
  }
  // `value` in decimal, with `fraction_digits` of it after a point and a '-' before it when
  // `negative`, right-aligned in `width` characters: blanks before the sign, or with `pad` '0'
  // leading zeros after it.
  void add_decimal(uint64_t value, size_t width = 0, size_t fraction_digits = 0,
                   bool negative = false, char pad = ' ') {
    // The 20 digits of a uint64_t, a point and a sign fit; more fraction or padding is cut here.
    char digits[32];
    constexpr size_t kRoom = sizeof digits - 1;  // one left for the sign
    size_t n = 0;
    do {
      if (n == fraction_digits && fraction_digits > 0) digits[n++] = '.';
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while ((value != 0 || n <= fraction_digits) && n + 1 < kRoom);
    if (pad != ' ') {
      while (n < width && n < kRoom) digits[n++] = pad;
    }
    if (negative) digits[n++] = '-';
    for (size_t i = n; i < width; ++i) add(' ');
    while (n > 0) add(digits[--n]);
  }
  // Text that `write(at, room)` puts straight into the rest of the buffer (at is null when there
  // is no room), returning the length of the whole text as this class counts it.
  template <typename Writer>
  void add_written(Writer write) {
    const size_t room = length_ < size_ ? size_ - length_ : 0;
    length_ += write(room > 0 ? out_ + length_ : nullptr, room);
    terminate();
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

}  // namespace trace
}  // namespace pdvkit

#endif  // PDVKIT_TRACE_BOUNDED_TEXT_H_
