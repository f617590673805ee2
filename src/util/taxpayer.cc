// CPF and CNPJ check digits.
#include "util/taxpayer.h"

#include <cstring>

#include "pdvkit/taxpayer.h"

namespace pdvkit {

int chk_dv(const char *text, int position, int highest_weight) {
  if (position < 1 || std::strlen(text) < static_cast<size_t>(position)) return 1;
  int sum = 0;
  int weight = 2;
  for (int i = position - 2; i >= 0; --i) {
    // Signed characters: a byte above 0x7F or punctuation adds a negative or odd term, and a
    // negative sum keeps its sign in the remainder, which makes the expected digit "0".
    sum += weight * (static_cast<signed char>(text[i]) - '0');
    if (++weight > highest_weight) weight = 2;
  }
  int d = 11 - sum % 11;
  if (d > 9) d = 0;
  return text[position - 1] == '0' + d ? 0 : 1;
}

}  // namespace pdvkit

namespace {

constexpr size_t kCpfLength = 11;
constexpr size_t kCnpjLength = 14;
// The working copy holds at most this many kept characters; a text with more is invalid.
constexpr size_t kMaxKept = 63;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

extern "C" {

int chk_cpf(const char *text) {
  if (pdvkit::chk_dv(text, 10, 11) == 1) return 1;
  return pdvkit::chk_dv(text, 11, 11);
}

int chk_cgc(const char *text) {
  if (pdvkit::chk_dv(text, 13, 9) == 1) return 1;
  return pdvkit::chk_dv(text, 14, 9);
}

int ErroCNPJCPF(const char *text) {
  char digits[kMaxKept + 1];
  size_t n = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (!is_digit(*p)) continue;
    if (n == kMaxKept) return 1;
    digits[n++] = *p;
  }
  digits[n] = '\0';
  if (n == kCpfLength) return chk_cpf(digits);
  if (n == kCnpjLength) return chk_cgc(digits);
  return 1;
}

int ErroCNPJCPFAlfa(const char *text) {
  char kept[kMaxKept + 1];
  size_t n = 0;
  size_t letters = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    bool letter = c >= 'A' && c <= 'Z';
    if (!letter && !is_digit(c)) continue;
    if (n == kMaxKept) return 1;
    kept[n++] = c;
    if (letter) ++letters;
  }
  kept[n] = '\0';
  // A CPF has no letters; the CNPJ's letters stand only in its twelve base places.
  if (n == kCpfLength && letters == 0) return chk_cpf(kept);
  if (n == kCnpjLength && is_digit(kept[12]) && is_digit(kept[13])) return chk_cgc(kept);
  return 1;
}

}  // extern "C"
