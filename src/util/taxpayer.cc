// CPF and CNPJ numbers: their check digits, and the number as an operator typed it.
#include "pdvkit/taxpayer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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
// with (its code minus "0"; 0 for a byte not kept) and whether it is kept. The code is the value
// of a kept byte (0 to 42) and kDropped for any other, so that one look-up tells both.
constexpr std::uint8_t kDropped = 0x80;
struct KeptForms {
  char form[256];
  std::uint8_t value[256];
  bool kept[256];
  std::uint8_t code[256];
};
constexpr KeptForms kept_forms() {
  KeptForms kept{};
  for (int byte = 0; byte < 256; ++byte) {
    kept.code[byte] = kDropped;
    const char c = pdvkit::to_upper(static_cast<char>(byte));
    if (!pdvkit::is_upper(c) && !pdvkit::is_digit(c)) continue;
    kept.form[byte] = c;
    kept.value[byte] = static_cast<std::uint8_t>(c - '0');
    kept.kept[byte] = true;
    kept.code[byte] = kept.value[byte];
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

// A form in which the numbers are printed and typed, from its pattern: "N" in the places of the
// kept characters, any other character in those of the separators.
constexpr size_t kMaxSeparators = 4;
struct PrintedForm {
  size_t length = 0;
  size_t kept_count = 0;
  size_t kept[kCnpjLength] = {};
  size_t separator_count = 0;
  size_t separators[kMaxSeparators] = {};
};
constexpr PrintedForm printed_form(const char *pattern) {
  PrintedForm form;
  for (; pattern[form.length] != '\0'; ++form.length) {
    if (pattern[form.length] == 'N') {
      form.kept[form.kept_count++] = form.length;
    } else {
      form.separators[form.separator_count++] = form.length;
    }
  }
  return form;
}
constexpr PrintedForm kCnpjPrinted = printed_form("NN.NNN.NNN/NNNN-NN");
constexpr PrintedForm kCnpjBare = printed_form("NNNNNNNNNNNNNN");
constexpr PrintedForm kCpfPrinted = printed_form("NNN.NNN.NNN-NN");
constexpr PrintedForm kCpfBare = printed_form("NNNNNNNNNNN");
constexpr size_t kLongestForm = kCnpjPrinted.length;

constexpr int kNotOfForm = -1;

// The weights of the kept places of a form, both sums in one word: the first sum's weight in the
// low 16 bits, the second's above them. The sums of kept values (at most 42) stay below 2^16, so
// neither carries into the other.
struct PackedWeights {
  std::uint32_t place[kCnpjLength];
};
template <size_t base>
constexpr PackedWeights packed_weights(const Weights &weights) {
  PackedWeights packed{};
  for (size_t k = 0; k < base; ++k) {
    packed.place[k] = static_cast<std::uint32_t>(weights.first[k]) |
                      static_cast<std::uint32_t>(weights.second[k]) << 16;
  }
  packed.place[base] = std::uint32_t{2} << 16;
  return packed;
}

// The check digit of each sum that a printed form can reach, as its value: one look-up in place of
// the remainder. The largest is a CNPJ's second sum with "Z" (42) in every place; a CPF, all
// digits, stays far below it.
constexpr int largest_sum(const Weights &weights, size_t base, int largest_value) {
  int sum = 2 * largest_value;
  for (size_t k = 0; k < base; ++k) sum += largest_value * weights.second[k];
  return sum;
}
constexpr int kLargestSum = largest_sum(kCnpjWeights, kCnpjLength - 2, 'Z' - '0');
struct CheckDigits {
  std::uint8_t of[kLargestSum + 1];
};
constexpr CheckDigits check_digits() {
  CheckDigits digits{};
  for (int sum = 0; sum <= kLargestSum; ++sum) {
    digits.of[sum] = static_cast<std::uint8_t>(pdvkit::check_digit_of(sum) - '0');
  }
  return digits;
}
constexpr CheckDigits kCheckDigits = check_digits();
static_assert(largest_sum(kCpfWeights, kCpfLength - 2, 9) <= kLargestSum,
              "a CPF's sums are in the table");

// The alphanumeric check of a text of `form`'s length, when the text is of that form: it holds
// kept characters in the form's kept places and none in its separators, and the sums then take
// them from those places, in one read of each byte and no walk. kNotOfForm when it is not (the
// characters kept lie elsewhere, and the general walk finds them).
template <const PrintedForm &form, const Weights &weights>
int check_printed(const char *text) {
  constexpr size_t kBase = form.kept_count - 2;
  constexpr PackedWeights kPacked = packed_weights<kBase>(weights);
  // A CPF has no letters. A CNPJ's letters stand only in its base places, but one in a check
  // place needs no test: its value, 17 or more, is never a check digit's.
  constexpr bool kDigitsOnly = form.kept_count == kCpfLength;
  // The codes ORed: kDropped among them when a kept place holds a dropped byte; ANDed over the
  // separators: kDropped unless one holds a kept character. A code above 9 (a letter, or a
  // dropped byte) has that bit too once kDropped - 10 is added to it.
  unsigned dropped = kDropped;
  unsigned kept = 0;
  unsigned letters = 0;
  std::uint32_t sums = 0;
#pragma GCC unroll 4
  for (size_t s = 0; s < form.separator_count; ++s) {
    dropped &= kKept.code[static_cast<unsigned char>(text[form.separators[s]])];
  }
#pragma GCC unroll 14
  for (size_t k = 0; k < form.kept_count; ++k) {
    const unsigned code = kKept.code[static_cast<unsigned char>(text[form.kept[k]])];
    kept |= code;
    if (kDigitsOnly) letters |= code + (kDropped - 10);
    sums += code * kPacked.place[k];
  }
  if (dropped == 0 || (kept & kDropped) != 0) return kNotOfForm;
  if ((letters & kDropped) != 0) return 1;
  const unsigned first_check = kKept.code[static_cast<unsigned char>(text[form.kept[kBase]])];
  const unsigned second_check = kKept.code[static_cast<unsigned char>(text[form.kept[kBase + 1]])];
  return first_check == kCheckDigits.of[sums & 0xFFFF] &&
                 second_check == kCheckDigits.of[sums >> 16]
             ? 0
             : 1;
}

// The check of a text of `length` characters by the printed forms of that length; kNotOfForm when
// it is of none.
int check_printed_forms(const char *text, size_t length) {
  switch (length) {
    case kCnpjPrinted.length:
      return check_printed<kCnpjPrinted, kCnpjWeights>(text);
    case kCnpjBare.length: {
      const int result = check_printed<kCnpjBare, kCnpjWeights>(text);
      return result != kNotOfForm ? result : check_printed<kCpfPrinted, kCpfWeights>(text);
    }
    case kCpfBare.length:
      return check_printed<kCpfBare, kCpfWeights>(text);
    default:
      return kNotOfForm;
  }
}

// The alphanumeric check of any text, in one walk to its terminator. Kept out of line: the
// printed forms, checked before it, then need none of the registers that the walk saves.
[[gnu::noinline]] int check_walked(const char *text) {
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
  // Most numbers come in one of the printed forms: their length, found without reading past the
  // terminator, tells which they may be.
  const void *const terminator = std::memchr(text, '\0', kLongestForm + 1);
  if (terminator != nullptr) {
    const size_t length = static_cast<size_t>(static_cast<const char *>(terminator) - text);
    const int result = check_printed_forms(text, length);
    if (result != kNotOfForm) return result;
  }
  return check_walked(text);
}

}  // extern "C"
