// Feeds arbitrary texts to the amount reader. The text sits in a heap block of exactly its size
// and the layout in one of exactly 23 bytes, so that a read or write past either shows. A text
// that fits is read again from inside the layout buffer itself and must give the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pdvkit/money.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const size_t n = strnlen(reinterpret_cast<const char *>(data), size);
  char *text = static_cast<char *>(std::malloc(n + 1));
  std::memcpy(text, data, n);
  text[n] = '\0';
  char *layout = static_cast<char *>(std::malloc(23));
  const int refusal = pdvkit_amount_layout(text, layout);
  if (refusal == 0) {
    check(std::strlen(layout) == 22);
    const char *words = Extenso(layout);
    check(words[0] != '\0');
  } else {
    check(refusal >= PDVKIT_AMOUNT_NOT_AN_AMOUNT && refusal <= PDVKIT_AMOUNT_TOO_LARGE);
    check(layout[0] == '\0');
  }
  if (n < 23) {
    char *shared = static_cast<char *>(std::malloc(23));
    std::memcpy(shared, text, n + 1);
    check(pdvkit_amount_layout(shared, shared) == refusal);
    check(std::strcmp(shared, layout) == 0);
    std::free(shared);
  }
  std::free(layout);
  std::free(text);
  return 0;
}
