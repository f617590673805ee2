// CPF and CNPJ numbers: their check digits, and the number as an operator typed it.
#include "pdvkit/taxpayer.h"

#include <cstddef>
#include <cstdint>

#include "base/char_class.h"
#include "util/check_digit.h"

namespace {

constexpr size_t kCpfLength = 11;
constexpr size_t kCnpjLength = 14;
// The working copy holds at most this many kept characters; a text with more is invalid.
constexpr size_t kMaxKept = 63;

// The weights of the base characters, from the left, in the sums of the first and the second
// check digit; the second sum weighs the first check digit 2 as well. Each check digit weighs the
// characters to its left 2, 3, ... from the right, back to 2 after the highest weight (11 for a
// CPF, which its nine or ten characters never reach; 9 for a CNPJ).
struct Weights {
  int first[12];
  int second[12];
};
constexpr Weights kCpfWeights = {{10, 9, 8, 7, 6, 5, 4, 3, 2}, {11, 10, 9, 8, 7, 6, 5, 4, 3}};
constexpr Weights kCnpjWeights = {{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2},
                                  {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3}};

// Both check digits of a number of `base` characters and two check digits, in one pass over the
// base that gives both sums. Each character enters as its signed code minus "0", and the pass
// stops at a terminator.
template <size_t base, const Weights &weights>
int check_both_digits(const char *text) {
  // The second weights are the first ones plus one but where the first came back to 2, so the
  // second sum is the first, the plain sum and a term for each such place (none in a CPF, one in a
  // CNPJ). Unrolled, each weight is a constant of the code, and a term of weight 0 goes.
  int first = 0;
  int plain = 0;
  int back_to_two = 0;
#pragma GCC unroll 12
  for (size_t i = 0; i < base; ++i) {
    if (text[i] == '\0') return 1;
    const int value = static_cast<signed char>(text[i]) - '0';
    first += weights.first[i] * value;
    plain += value;
    back_to_two += (weights.second[i] - weights.first[i] - 1) * value;
  }
  int second = first + plain + back_to_two;
  // A terminator is no digit, and one in the first check place ends the text there. Past it, the
  // second check character is read whether the first is right or not: it lies within the text.
  if (text[base] == '\0') return 1;
  second += 2 * (static_cast<signed char>(text[base]) - '0');
  const bool first_right = text[base] == pdvkit::check_digit_of(first);
  const bool second_right = text[base + 1] == pdvkit::check_digit_of(second);
  return first_right && second_right ? 0 : 1;
}

// What the alphanumeric check keeps of each byte: a digit, an upper-case letter, a lower-case
// one folded to upper case (its form; 0 for every other byte), with the value it enters the sums
// with (its code minus "0"; 0 for a byte not kept) and whether it is kept.
struct KeptForms {
  char form[256];
  std::uint8_t value[256];
  bool kept[256];
};
constexpr KeptForms kept_forms() {
  KeptForms kept{};
  for (int byte = 0; byte < 256; ++byte) {
    const char c = pdvkit::to_upper(static_cast<char>(byte));
    if (!pdvkit::is_upper(c) && !pdvkit::is_digit(c)) continue;
    kept.form[byte] = c;
    kept.value[byte] = static_cast<std::uint8_t>(c - '0');
    kept.kept[byte] = true;
  }
  return kept;
}
constexpr KeptForms kKept = kept_forms();

// The four check sums of the alphanumeric check, as 16-bit lanes of one word, by the place of
// the kept character: the CNPJ's first and second, then the CPF's first and second. The second
// sums weigh the first check digit 2. A kept value is at most 42 ("Z") and the weights of a lane
// add up to at most 65, so no lane carries into the next.
struct LaneWeights {
  std::uint64_t place[kMaxKept + 1];
};
constexpr LaneWeights lane_weights() {
  LaneWeights lanes{};
  for (size_t i = 0; i < kCnpjLength - 2; ++i) {
    lanes.place[i] |= static_cast<std::uint64_t>(kCnpjWeights.first[i]);
    lanes.place[i] |= static_cast<std::uint64_t>(kCnpjWeights.second[i]) << 16;
  }
  lanes.place[kCnpjLength - 2] |= std::uint64_t{2} << 16;
  for (size_t i = 0; i < kCpfLength - 2; ++i) {
    lanes.place[i] |= static_cast<std::uint64_t>(kCpfWeights.first[i]) << 32;
    lanes.place[i] |= static_cast<std::uint64_t>(kCpfWeights.second[i]) << 48;
  }
  lanes.place[kCpfLength - 2] |= std::uint64_t{2} << 48;
  return lanes;
}
constexpr LaneWeights kLaneWeights = lane_weights();

int lane(std::uint64_t sums, int number) {
  return static_cast<int>((sums >> (16 * number)) & 0xFFFF);
}

}  // namespace

extern "C" {

int chk_cpf(const char *text) {
  return check_both_digits<kCpfLength - 2, kCpfWeights>(text);
}

int chk_cgc(const char *text) {
  return check_both_digits<kCnpjLength - 2, kCnpjWeights>(text);
}

int ErroCNPJCPF(const char *text) {
  char digits[kMaxKept + 1];
  size_t n = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (!pdvkit::is_digit(*p)) continue;
    if (n == kMaxKept) return 1;
    digits[n++] = *p;
  }
  digits[n] = '\0';
  if (n == kCpfLength) return chk_cpf(digits);
  if (n == kCnpjLength) return chk_cgc(digits);
  return 1;
}

int ErroCNPJCPFAlfa(const char *text) {
  // One pass keeps the characters and adds them into the sums of both lengths at once, by their
  // place among the kept ones. Every character is written at the end of the copy, and only a kept
  // one moves the end on.
  char kept[kMaxKept + 1];
  std::uint64_t sums = 0;
  size_t n = 0;
#pragma GCC unroll 4
  for (const char *p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    kept[n] = kKept.form[byte];
    sums += kKept.value[byte] * kLaneWeights.place[n];
    n += kKept.kept[byte] ? 1 : 0;
    if (n > kMaxKept) return 1;
  }
  // A CPF has no letters; the CNPJ's letters stand only in its twelve base places.
  if (n == kCpfLength) {
    for (size_t i = 0; i < kCpfLength; ++i) {
      if (!pdvkit::is_digit(kept[i])) return 1;
    }
    return kept[9] == pdvkit::check_digit_of(lane(sums, 2)) &&
                   kept[10] == pdvkit::check_digit_of(lane(sums, 3))
               ? 0
               : 1;
  }
  if (n != kCnpjLength || !pdvkit::is_digit(kept[12]) || !pdvkit::is_digit(kept[13])) return 1;
  return kept[12] == pdvkit::check_digit_of(lane(sums, 0)) &&
                 kept[13] == pdvkit::check_digit_of(lane(sums, 1))
             ? 0
             : 1;
}

}  // extern "C"
