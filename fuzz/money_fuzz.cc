// Feeds arbitrary texts and widths to the money routines, the 8-bit widths over their whole range.
// Input: byte 0 the integer width, byte 1 the decimal width, byte 2 picks the range bounds, the
// rest the text (up to its first NUL). Texts sit in heap blocks of exactly their size and the
// edited amount in a block of exactly the size the routine promises to write, so that a read or
// write past either shows. EditValor also runs with its output in the text's own buffer, shifted
// by up to 16 bytes either way (the shared-buffer mode), and must give what it gave apart.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "money/amount_words.h"
#include "pdvkit/money.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

char *copy_text(const uint8_t *data, size_t size) {
  size_t n = strnlen(reinterpret_cast<const char *>(data), size);
  char *text = static_cast<char *>(std::malloc(n + 1));
  std::memcpy(text, data, n);
  text[n] = '\0';
  return text;
}

bool words_ok(const char *words) {
  size_t n = std::strlen(words);
  return n == 0 || (n <= 243 && words[n - 1] == ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const unsigned char width = data[0];
  const unsigned char decimals = data[1];
  const unsigned char bounds = data[2];
  char *text = copy_text(data + 3, size - 3);
  const size_t text_length = std::strlen(text);

  // EditValor writes max(I, 1) + D characters and a terminator, or nothing.
  const bool widths_fit = width + decimals <= 15;
  const size_t edited_size = widths_fit ? static_cast<size_t>((width ? width : 1) + decimals) : 0;
  char *edited = static_cast<char *>(std::malloc(edited_size + 1));
  const int edit_result = EditValor(edited, text, width, decimals);
  if (edit_result) {
    check(widths_fit);
    check(std::strlen(edited) == edited_size);
  }
  {
    const size_t text_at = 16;
    const size_t output_at = bounds % 33;
    const size_t shared_size = text_at + text_length + 1 + edited_size + 1 + 16;
    char *shared = static_cast<char *>(std::malloc(shared_size));
    std::memset(shared, 0x5A, shared_size);
    std::memcpy(shared + text_at, text, text_length + 1);
    check(EditValor(shared + output_at, shared + text_at, width, decimals) == edit_result);
    if (edit_result) check(std::strcmp(shared + output_at, edited) == 0);
    std::free(shared);
  }
  std::free(edited);

  static const double kBounds[][2] = {
      {0, 1e20},
      {-1e20, 1e20},
      {100, 5000},
      {0, 0},
      {5000, 100},
      {std::numeric_limits<double>::quiet_NaN(), 1e20},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}};
  const double *range = kBounds[bounds % (sizeof kBounds / sizeof kBounds[0])];
  int accepted = TstValor(text, decimals, range[0], range[1]);
  check(accepted == 0 || accepted == 1);
  if (accepted) {
    char again[17];
    check(EditValor(again, text, static_cast<unsigned char>(15 - decimals), decimals) == 1);
    check(!std::isnan(range[0]) && !std::isnan(range[1]) && range[0] <= range[1]);
  }

  const char *layout = FormatValor(text);
  size_t layout_length = std::strlen(layout);
  check(layout_length == 0 || layout_length == 22);
  if (layout_length == 22) {
    check(layout[3] == '.' && layout[7] == '.' && layout[11] == '.' && layout[15] == '.');
    check(layout[19] == ',');
  }
  check(words_ok(Extenso(layout)));

  const char *formatted = Format(text);
  check(std::strlen(formatted) <= 19 || std::strcmp(formatted, "###.###.###,##") == 0);
  if (std::strchr(text, ',') == nullptr) check(std::strcmp(formatted, "###.###.###,##") == 0);

  check(words_ok(Extenso(text)));

  // The input bytes as a layout, so that the words see every digit pattern too.
  if (text_length >= 17) {
    char digits_layout[] = "000.000.000.000.000,00";
    const size_t positions[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21};
    for (size_t i = 0; i < 17; ++i) {
      digits_layout[positions[i]] =
          static_cast<char>('0' + static_cast<unsigned char>(text[i]) % 10);
    }
    const char *words = Extenso(digits_layout);
    check(words[0] != '\0' && words_ok(words));
  }
  if (text_length >= 3) check(std::strlen(pdvkit::ExtensoCentena(text)) <= 33);

  std::free(text);
  return 0;
}
