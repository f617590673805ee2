// The facts of a listed port, as text both backends fill the same way.
#include <string.h>

#include "base/char_class.h"
#include "platform/port_list.h"

namespace pdvkit {
namespace platform {

const char *const kPortFieldNames[kPortFieldCount] = {
    "device", "com",          "description", "by_id",         "by_path", "vendor_id",  "product_id",
    "serial", "manufacturer", "product",     "usb_interface", "driver",  "accessible", "reason"};

PortField port_field_by_name(const char *name) {
  if (name == nullptr) return kPortFieldCount;
  for (uint32_t i = 0; i < kPortFieldCount; ++i) {
    if (strcmp(name, kPortFieldNames[i]) == 0) return static_cast<PortField>(i);
  }
  return kPortFieldCount;
}

void PortFacts::set(PortField field, const std::string &value) {
  text[field] = valid_utf8(value);
  known[field] = true;
}

namespace {

// The length of the well-formed UTF-8 sequence at s[0..n), or 0 when it is not one.
size_t sequence_length(const unsigned char *s, size_t n) {
  const unsigned char lead = s[0];
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shortest form
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // shortest form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (n < length || s[1] < low || s[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string valid_utf8(const std::string &bytes) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t length = sequence_length(s + i, bytes.size() - i);
    if (length == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
  return out;
}

bool port_name_before(const std::string &a, const std::string &b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      // Two numbers: without their leading zeros, the shorter is the smaller; of two as long, the
      // first digit that differs decides.
      size_t a_end = i, b_end = j;
      while (a_end < a.size() && is_digit(a[a_end])) ++a_end;
      while (b_end < b.size() && is_digit(b[b_end])) ++b_end;
      size_t a_start = i, b_start = j;
      while (a_start + 1 < a_end && a[a_start] == '0') ++a_start;
      while (b_start + 1 < b_end && b[b_start] == '0') ++b_start;
      const size_t a_digits = a_end - a_start, b_digits = b_end - b_start;
      if (a_digits != b_digits) return a_digits < b_digits;
      const int order = a.compare(a_start, a_digits, b, b_start, b_digits);
      if (order != 0) return order < 0;
      // The same number: the one written with fewer zeros first, so that the order is strict.
      if (a_end - i != b_end - j) return a_end - i < b_end - j;
      i = a_end;
      j = b_end;
      continue;
    }
    if (a[i] != b[j]) {
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    }
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

}  // namespace platform
}  // namespace pdvkit
