// Character classes of the "C" locale. The routines that use them must mean the same whatever
// locale the host process has set, so none of them asks <cctype>.
#ifndef PDVKIT_BASE_CHAR_CLASS_H_
#define PDVKIT_BASE_CHAR_CLASS_H_

namespace pdvkit {

// "0" to "9"; no byte above 0x7F is a digit.
constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// The same for a byte of the line.
constexpr bool is_digit(unsigned char byte) {
  return is_digit(static_cast<char>(byte));
}

// "0" to "9", "a" to "f" and "A" to "F".
constexpr bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hex digit, 0 to 15; -1 for any character that is not one.
constexpr int hex_digit_value(char c) {
  return is_digit(c)            ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// Blank, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

constexpr bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

// The unaccented letters change case; every other byte stays as it is.
constexpr char to_upper(char c) {
  return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char to_lower(char c) {
  return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// The start of a number as the "C" locale reads it: steps over leading white space and one
// optional "+" or "-", stores whether that was "-", and returns where the digits may begin.
inline const char *skip_space_and_sign(const char *text, bool *negative) {
  while (is_c_space(*text)) ++text;
  *negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  return text;
}

}  // namespace pdvkit

#endif  // PDVKIT_BASE_CHAR_CLASS_H_
