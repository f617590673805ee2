// Feeds arbitrary texts, positions, counts and characters to the string primitives and to
// Scramble. Input: byte 0 and byte 1 are the small arguments (position/len/character and
// count/character), the rest is a first text, a NUL, and a second text. Every buffer is exactly as
// large as the routine's contract asks, so ASan sees any write or read beyond it; the results are
// compared with a plain model of each routine. StrIns and Chr2Str also run with both arguments in
// one buffer (the shared-buffer mode), where the model is the routine given a copy of its input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdvkit/host.h"
#include "pdvkit/text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A heap copy of `text` with its terminator and `spare` more bytes, nothing else.
std::vector<char> exact(const std::string &text, size_t spare = 0) {
  std::vector<char> v(text.size() + 1 + spare, '\x5A');
  std::memcpy(v.data(), text.c_str(), text.size() + 1);
  return v;
}

char *heap(const std::vector<char> &v) {
  char *p = static_cast<char *>(std::malloc(v.size()));
  std::memcpy(p, v.data(), v.size());
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const unsigned char a = data[0];
  const unsigned char b = data[1];
  const char *rest = reinterpret_cast<const char *>(data + 2);
  const size_t rest_size = size - 2;
  const char *nul = static_cast<const char *>(std::memchr(rest, 0, rest_size));
  const std::string first(rest, nul ? static_cast<size_t>(nul - rest) : rest_size);
  const std::string second = nul ? std::string(nul + 1, rest + rest_size - (nul + 1)) : "";
  const std::string second_text = second.substr(0, second.find('\0'));
  const char ca = static_cast<char>(a);

  {  // StrIns: room for exactly the grown text.
    char *t = heap(exact(first, second_text.size()));
    StrIns(t, a, second_text.c_str());
    std::string model = first;
    model.insert(std::min<size_t>(a, first.size()), second_text);
    check(model == t);
    std::free(t);
  }
  {  // StrIns, shared buffer: the insert is a suffix of the text itself.
    const size_t from = b % (first.size() + 1);
    const std::string copy = first.substr(from);
    char *t = heap(exact(first, copy.size()));
    StrIns(t, a, t + from);
    std::string model = first;
    model.insert(std::min<size_t>(a, first.size()), copy);
    check(model == t);
    std::free(t);
  }
  if (!second_text.empty()) {  // StrIns, shared buffer: the insert stands behind the terminator.
    std::string bytes = first;
    bytes += '\0';
    bytes += second_text;
    bytes += '\0';
    char *t = heap(std::vector<char>(bytes.begin(), bytes.end()));
    StrIns(t, a, t + first.size() + 1);
    std::string model = first;
    model.insert(std::min<size_t>(a, first.size()), second_text);
    model += '\0';
    model += bytes.substr(model.size());
    check(std::memcmp(t, model.data(), bytes.size()) == 0);
    std::free(t);
  }
  {  // StrDel
    char *t = heap(exact(first));
    StrDel(t, a, b);
    std::string model = first;
    if (a < model.size()) model.erase(a, b);
    check(model == t);
    std::free(t);
  }
  {  // StrPos
    size_t at = ca == '\0' ? first.size() : first.find(ca);
    check(StrPos(first.c_str(), ca) == (at == std::string::npos ? -1 : static_cast<int>(at)));
  }
  {  // RTrim, LTrim, Trim
    char *r = heap(exact(first));
    char *l = heap(exact(first));
    char *t = heap(exact(first));
    RTrim(r, ca);
    LTrim(l, ca);
    Trim(t, ca);
    std::string mr = first, ml = first, mt = first;
    if (ca != '\0') {
      mr.erase(mr.find_last_not_of(ca) + 1);
      ml.erase(0, std::min(ml.find_first_not_of(ca), ml.size()));
      mt.erase(std::remove(mt.begin(), mt.end(), ca), mt.end());
    }
    check(mr == r && ml == l && mt == t);
    std::free(r);
    std::free(l);
    std::free(t);
  }
  {  // StrBlank, StrNum, StrPrintable
    const char *s = first.c_str();
    bool blank = first.find_first_not_of(' ') == std::string::npos;
    bool num = first.find_first_not_of("0123456789") == std::string::npos;
    bool printable = std::all_of(first.begin(), first.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
    });
    check(StrBlank(s) == blank && StrNum(s) == num && StrPrintable(s) == printable);
  }
  {  // StrChange
    char *t = heap(exact(first));
    StrChange(t, ca, static_cast<char>(b));
    std::string model = first;
    if (ca != '\0') std::replace(model.begin(), model.end(), ca, static_cast<char>(b));
    check(std::memcmp(t, model.c_str(), model.size() + 1) == 0);
    std::free(t);
  }
  {  // Chr2Str and Chr2Int over the raw bytes, NULs included; the field is exactly len bytes.
    size_t len = std::min<size_t>(a, rest_size);
    char *field = static_cast<char *>(std::malloc(len ? len : 1));
    std::memcpy(field, rest, len);
    char *destination = static_cast<char *>(std::malloc(len + 1));
    Chr2Str(destination, field, static_cast<unsigned char>(len));
    check(std::memcmp(destination, rest, len) == 0 && destination[len] == '\0');
    std::free(destination);
    std::free(field);

    // Shared buffer: the field and the destination `gap` bytes apart, either one first.
    const size_t gap = b % (rest_size - len + 1);
    const bool field_first = (b & 0x80) != 0;
    std::vector<char> bytes(gap + len + 1, '\x5A');
    std::memcpy(bytes.data() + (field_first ? 0 : gap), rest, len);
    char *shared = heap(bytes);
    char *shared_field = shared + (field_first ? 0 : gap);
    char *shared_destination = shared + (field_first ? gap : 0);
    Chr2Str(shared_destination, shared_field, static_cast<unsigned char>(len));
    check(std::memcmp(shared_destination, rest, len) == 0 && shared_destination[len] == '\0');
    std::free(shared);

    // Chr2Int reads at most 11 bytes whatever len says: its field is only as long as that.
    size_t reads = std::min<size_t>(a, 11);
    if (reads <= rest_size) {
      char *number = static_cast<char *>(std::malloc(reads ? reads : 1));
      std::memcpy(number, rest, reads);
      (void)Chr2Int(number, a);
      std::free(number);
    }
  }
  {  // Scramble: any length, no endless loop, the first 255 characters of each text.
    char *f = heap(exact(first));
    char *s = heap(exact(second_text));
    uint32_t value = static_cast<uint32_t>(a) << 24 | b;
    uint32_t model = value;
    uint16_t low = static_cast<uint16_t>(model), high = static_cast<uint16_t>(model >> 16);
    for (size_t i = 0; i < first.size() && i < 255; ++i)
      low = static_cast<uint16_t>(low + static_cast<signed char>(first[i]));
    for (size_t i = 0; i < second_text.size() && i < 255; ++i)
      high = static_cast<uint16_t>(high + static_cast<signed char>(second_text[i]));
    Scramble(f, s, &value);
    check(value == (static_cast<uint32_t>(high) << 16 | low));
    std::free(f);
    std::free(s);
  }
  return 0;
}
