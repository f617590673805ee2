#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "pdvkit/text.h"

namespace {

// Runs an editing routine on a copy of text in a buffer with spare room after it, filled with a
// marker so that a write past the bound the routine promises shows up.
constexpr size_t kBuffer = 600;
constexpr char kMarker = '#';

struct Buffer {
  char bytes[kBuffer];
  explicit Buffer(const std::string &text) {
    std::memset(bytes, kMarker, sizeof bytes);
    std::memcpy(bytes, text.c_str(), text.size() + 1);
  }
  // Bytes from `from` on that are not the marker any more.
  bool untouched_from(size_t from) const {
    for (size_t i = from; i < kBuffer; ++i) {
      if (bytes[i] != kMarker) return false;
    }
    return true;
  }
};

TEST(StrIns, Examples) {
  struct Case {
    const char *text;
    unsigned position;
    const char *insert;
    const char *expected;
  } cases[] = {
      {"ABCDEF", 0, "xy", "xyABCDEF"},
      {"ABCDEF", 3, "xy", "ABCxyDEF"},
      {"ABCDEF", 6, "xy", "ABCDEFxy"},
      {"ABC", 0, "", "ABC"},
      {"ABCDEF", 259, "-", "ABC-DEF"},
      {"", 0, "abc", "abc"},
      // Out of contract: a position past the end appends.
      {"ABC", 4, "xy", "ABCxy"},
      {"ABC", 255, "xy", "ABCxy"},
      {"", 7, "q", "q"},
  };
  for (const Case &c : cases) {
    Buffer b(c.text);
    StrIns(b.bytes, static_cast<unsigned char>(c.position), c.insert);
    EXPECT_STREQ(b.bytes, c.expected) << c.text << " @" << c.position << " + " << c.insert;
    EXPECT_TRUE(b.untouched_from(std::strlen(c.expected) + 1)) << c.text << " @" << c.position;
  }
}

TEST(StrIns, LongTextKeepsEveryCharacter) {
  std::string text(400, 'a');
  text[300] = 'Z';
  Buffer b(text);
  StrIns(b.bytes, 10, "0123456789");
  std::string expected = text;
  expected.insert(10, "0123456789");
  EXPECT_EQ(std::string(b.bytes), expected);
  EXPECT_TRUE(b.untouched_from(expected.size() + 1));
}

// The insert taken from the text's own buffer: inside the text, before it, or behind its
// terminator where the grown text lands. The result is the one a copy of the insert gives.
TEST(StrIns, InsertFromTheSameBuffer) {
  struct Case {
    std::string buffer;  // the whole buffer, NULs included
    size_t text;         // where the text starts
    unsigned position;
    size_t insert;  // where the insert starts
    std::string expected;
  } cases[] = {
      {std::string("ABCDEF\0#####", 12), 0, 0, 1, std::string("BCDEFABCDEF\0", 12)},
      {std::string("ABCDEF\0######", 13), 0, 6, 0, std::string("ABCDEFABCDEF\0", 13)},
      {std::string("ABCDEF\0####", 11), 0, 2, 4, std::string("ABEFCDEF\0##", 11)},
      {std::string("ABCDEF\0####", 11), 0, 5, 3, std::string("ABCDEDEFF\0#", 11)},
      {std::string("xyABC\0#####", 11), 2, 1, 0, std::string("xyAxyABCBC\0", 11)},
      {std::string("AB\0xyz\0##", 9), 0, 1, 3, std::string("AxyzB\0\0##", 9)},
      {std::string("AB\0xyz\0##", 9), 0, 2, 3, std::string("ABxyz\0\0##", 9)},
      {std::string("AB\0x\0####", 9), 0, 0, 3, std::string("xAB\0\0####", 9)},
      {std::string("A\0\0xy\0###", 9), 0, 0, 3, std::string("xyA\0y\0###", 9)},
  };
  for (const Case &c : cases) {
    std::string bytes = c.buffer;
    StrIns(&bytes[c.text], static_cast<unsigned char>(c.position), &bytes[c.insert]);
    EXPECT_EQ(bytes, c.expected) << "text @" << c.text << " position " << c.position << " insert @"
                                 << c.insert;
  }
}

// Every placement of a text and an insert in one small buffer, against StrIns on a copy.
TEST(StrIns, SharedBufferGivesWhatACopyGives) {
  constexpr size_t kSize = 18;
  int tried = 0;
  for (size_t text = 0; text < kSize; ++text) {
    for (size_t length = 0; text + length < kSize; ++length) {
      for (size_t insert = 0; insert < kSize; ++insert) {
        for (size_t n = 1; insert + n < kSize; ++n) {
          if (text + length + n + 1 > kSize) continue;
          std::string bytes(kSize, '\0');
          for (size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>('a' + i);
          bytes[text + length] = '\0';
          bytes[insert + n] = '\0';
          if (std::strlen(&bytes[text]) != length || std::strlen(&bytes[insert]) != n) continue;
          for (unsigned position = 0; position <= length + 1; ++position) {
            const std::string copy(&bytes[insert]);
            std::string expected = bytes;
            StrIns(&expected[text], static_cast<unsigned char>(position), copy.c_str());
            std::string got = bytes;
            StrIns(&got[text], static_cast<unsigned char>(position), &got[insert]);
            ASSERT_EQ(got, expected) << "text @" << text << " length " << length << " insert @"
                                     << insert << " length " << n << " position " << position;
            ++tried;
          }
        }
      }
    }
  }
  EXPECT_GT(tried, 1000);
}

TEST(StrDel, Examples) {
  struct Case {
    const char *text;
    unsigned position;
    unsigned count;
    const char *expected;
  } cases[] = {
      {"ABCDEF", 0, 1, "BCDEF"},
      {"ABCDEF", 2, 3, "ABF"},
      {"ABCDEF", 4, 2, "ABCD"},
      {"ABCDEF", 0, 6, ""},
      {"ABCDEF", 258, 257, "ABDEF"},
      {"ABCDEF", 3, 0, "ABCDEF"},
      // Out of contract: a count past the end deletes to the end; a position past the end (or at
      // it) deletes nothing.
      {"ABCDEF", 4, 200, "ABCD"},
      {"ABCDEF", 0, 255, ""},
      {"ABCDEF", 6, 1, "ABCDEF"},
      {"ABCDEF", 9, 1, "ABCDEF"},
      {"", 0, 3, ""},
  };
  for (const Case &c : cases) {
    Buffer b(c.text);
    StrDel(b.bytes, static_cast<unsigned char>(c.position), static_cast<unsigned char>(c.count));
    EXPECT_STREQ(b.bytes, c.expected) << c.text << " @" << c.position << " -" << c.count;
    // Nothing behind the original terminator is touched.
    EXPECT_TRUE(b.untouched_from(std::strlen(c.text) + 1)) << c.text << " @" << c.position;
  }
}

TEST(StrDel, PositionPastTheEndReadsNothingBehindTheTerminator) {
  // The bytes after the terminator hold text; a delete beyond the end must not pull them in.
  char bytes[] = {'A', 'B', '\0', 'X', 'Y', 'Z', '\0'};
  StrDel(bytes, 3, 1);
  EXPECT_EQ(std::string(bytes, sizeof bytes), std::string("AB\0XYZ\0", 7));
  StrDel(bytes, 1, 5);
  EXPECT_EQ(std::string(bytes, sizeof bytes), std::string("A\0\0XYZ\0", 7));
}

TEST(StrPos, Examples) {
  struct Case {
    const char *text;
    char c;
    int expected;
  } cases[] = {
      {"abcabc", 'a', 0}, {"abcabc", 'c', 2}, {"abcabc", 'z', -1},   {"abcabc", '\0', 6},
      {"", 'a', -1},      {"", '\0', 0},      {"a\xE9z", '\xE9', 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(StrPos(c.text, c.c), c.expected) << c.text << " / " << static_cast<int>(c.c);
  }
}

TEST(StrPos, OffsetIsNotLimitedTo255) {
  std::string text(1000, 'x');
  text[700] = 'y';
  EXPECT_EQ(StrPos(text.c_str(), 'y'), 700);
  EXPECT_EQ(StrPos(text.c_str(), '\0'), 1000);
}

TEST(Trims, Examples) {
  using TrimFn = void (*)(char *, char);
  struct Case {
    TrimFn trim;
    const char *name;
    const char *text;
    char c;
    const char *expected;
  } cases[] = {
      {RTrim, "RTrim", "**AB*C**", '*', "**AB*C"},
      {LTrim, "LTrim", "**AB*C**", '*', "AB*C**"},
      {Trim, "Trim", "**AB*C**", '*', "ABC"},
      {RTrim, "RTrim", "****", '*', ""},
      {LTrim, "LTrim", "****", '*', ""},
      {Trim, "Trim", "****", '*', ""},
      {RTrim, "RTrim", "  x  ", ' ', "  x"},
      {LTrim, "LTrim", "  x  ", ' ', "x  "},
      {Trim, "Trim", "  x  ", ' ', "x"},
      {RTrim, "RTrim", "AB", '\0', "AB"},
      {LTrim, "LTrim", "AB", '\0', "AB"},
      {Trim, "Trim", "AB", '\0', "AB"},
      {RTrim, "RTrim", "", '*', ""},
      {LTrim, "LTrim", "", '*', ""},
      {Trim, "Trim", "", '*', ""},
      {Trim, "Trim",
       "\xFF"
       "a\xFF\xFF"
       "b",
       '\xFF', "ab"},
  };
  for (const Case &c : cases) {
    Buffer b(c.text);
    c.trim(b.bytes, c.c);
    EXPECT_STREQ(b.bytes, c.expected) << c.name << " " << c.text;
    EXPECT_TRUE(b.untouched_from(std::strlen(c.text) + 1)) << c.name << " " << c.text;
  }
}

TEST(Trims, RTrimLeavesNulsWhereTheCharactersStood) {
  Buffer b("AB**");
  RTrim(b.bytes, '*');
  EXPECT_EQ(std::string(b.bytes, 5), std::string("AB\0\0\0", 5));
}

TEST(Trims, TrimOfATextLongerThan255RemovesEveryOccurrence) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    char c = static_cast<char>('a' + i % 26);
    text += c;
    expected += c;
    if (i % 7 == 0) text += '*';
  }
  Buffer b(text);
  Trim(b.bytes, '*');
  EXPECT_EQ(std::string(b.bytes), expected);
}

TEST(StrBlank, Examples) {
  struct Case {
    const char *text;
    int expected;
  } cases[] = {{"", 1}, {"   ", 1}, {" a ", 0}, {"\t", 0}, {" \xA0", 0}};
  for (const Case &c : cases) EXPECT_EQ(StrBlank(c.text), c.expected) << "[" << c.text << "]";
}

TEST(StrChange, Examples) {
  struct Case {
    const char *text;
    char from;
    char to;
    const char *expected;
    size_t bytes;  // how many bytes of the buffer to compare, terminator included
  } cases[] = {
      {"1.234.567,89", '.', ',', "1,234,567,89", 13},
      {"a-b-c", '-', '\0', "a\0b\0c\0", 6},
      {"abc", '\0', 'x', "abc", 4},
      {"\x80z\x80", '\x80', 'y', "yzy", 4},
  };
  for (const Case &c : cases) {
    Buffer b(c.text);
    StrChange(b.bytes, c.from, c.to);
    EXPECT_EQ(std::string(b.bytes, c.bytes), std::string(c.expected, c.bytes)) << c.text;
    EXPECT_TRUE(b.untouched_from(std::strlen(c.text) + 1)) << c.text;
  }
}

// Every single byte, then the same byte between two digits (so the scan must reach it).
TEST(StrNum, EveryByte) {
  for (int byte = 1; byte < 256; ++byte) {
    bool digit = byte >= '0' && byte <= '9';
    char one[2] = {static_cast<char>(byte), '\0'};
    char framed[4] = {'1', static_cast<char>(byte), '2', '\0'};
    EXPECT_EQ(StrNum(one), digit ? 1 : 0) << "byte " << byte;
    EXPECT_EQ(StrNum(framed), digit ? 1 : 0) << "byte " << byte;
  }
  EXPECT_EQ(StrNum(""), 1);
  EXPECT_EQ(StrNum("0123456789"), 1);
  EXPECT_EQ(StrNum("12a"), 0);
  EXPECT_EQ(StrNum(" 12"), 0);
  EXPECT_EQ(StrNum("-1"), 0);
}

TEST(StrPrintable, EveryByte) {
  for (int byte = 1; byte < 256; ++byte) {
    bool printable = byte >= 0x20 && byte <= 0x7E;
    char one[2] = {static_cast<char>(byte), '\0'};
    char framed[4] = {'a', static_cast<char>(byte), 'b', '\0'};
    EXPECT_EQ(StrPrintable(one), printable ? 1 : 0) << "byte " << byte;
    EXPECT_EQ(StrPrintable(framed), printable ? 1 : 0) << "byte " << byte;
  }
  EXPECT_EQ(StrPrintable(""), 1);
  EXPECT_EQ(StrPrintable("Hello, World!"), 1);
}

TEST(Chr2Str, Examples) {
  struct Case {
    const char *field;
    unsigned len;
    const char *expected;
    size_t bytes;  // bytes of the destination to compare, terminator included
  } cases[] = {
      {"ABCDEFGH", 3, "ABC", 4},
      {"AB\0DEF", 5, "AB\0DE", 6},
      {"ABCDEFGH", 0, "", 1},
      {"ABCDEFGH", 258, "AB", 3},
  };
  for (const Case &c : cases) {
    char destination[16];
    std::memset(destination, kMarker, sizeof destination);
    Chr2Str(destination, c.field, static_cast<unsigned char>(c.len));
    EXPECT_EQ(std::string(destination, c.bytes), std::string(c.expected, c.bytes))
        << c.field << " len " << c.len;
    for (size_t i = c.bytes; i < sizeof destination; ++i) {
      EXPECT_EQ(destination[i], kMarker) << c.field << " len " << c.len << " byte " << i;
    }
  }
}

// The field and the destination in one buffer, overlapping either way.
TEST(Chr2Str, FieldInTheDestinationsBuffer) {
  struct Case {
    size_t destination;
    size_t field;
    unsigned len;
    const char *expected;  // the buffer afterwards, first 10 bytes
  } cases[] = {
      {0, 2, 5, "CDEFG\0GHIJ"}, {2, 0, 5, "ABABCDE\0IJ"}, {0, 0, 4, "ABCD\0FGHIJ"},
      {3, 1, 0, "ABC\0EFGHIJ"}, {1, 0, 9, "AABCDEFGHI"},
  };
  for (const Case &c : cases) {
    char bytes[11] = "ABCDEFGHIJ";
    Chr2Str(bytes + c.destination, bytes + c.field, static_cast<unsigned char>(c.len));
    EXPECT_EQ(std::string(bytes, 10), std::string(c.expected, 10))
        << "destination @" << c.destination << " field @" << c.field << " len " << c.len;
  }
  // Every placement in a small buffer, against a copy of the field.
  for (size_t destination = 0; destination < 12; ++destination) {
    for (size_t field = 0; field < 12; ++field) {
      for (size_t len = 0; destination + len < 12 && field + len <= 12; ++len) {
        std::string bytes = "0123456789ab";
        const std::string copy = bytes.substr(field, len);
        std::string expected = bytes;
        Chr2Str(&expected[destination], copy.data(), static_cast<unsigned char>(len));
        Chr2Str(&bytes[destination], &bytes[field], static_cast<unsigned char>(len));
        ASSERT_EQ(bytes, expected)
            << "destination @" << destination << " field @" << field << " len " << len;
      }
    }
  }
}

TEST(Chr2Int, Examples) {
  struct Case {
    const char *field;
    size_t field_size;
    unsigned len;
    int expected;
  } cases[] = {
      {"00123XYZ", 8, 5, 123},
      {"  -42abc", 8, 8, -42},
      {"+7", 2, 2, 7},
      {"abc", 3, 3, 0},
      {"123", 3, 0, 0},
      {"4\0"
       "5",
       3, 3, 4},
      {"2147483648", 10, 10, -2147483647 - 1},
      {"12345678901", 11, 11, -539222987},
      {"99999999999", 11, 11, 1215752191},
      {"-2147483649", 11, 11, 2147483647},
      {"\t\n\v\f\r 9", 7, 7, 9},
      {"+-5", 3, 3, 0},
      {"-", 1, 1, 0},
      {"12", 2, 258, 12},  // len counts as 2
      // Out of contract: a len above 11 reads the first 11 characters only.
      {"123456789012345", 15, 15, -539222987},
      {"000000000071234", 15, 255, 7},
  };
  for (const Case &c : cases) {
    // The field goes into a heap buffer holding only the bytes the routine may read (at most 11),
    // so a read beyond them shows in ASan.
    std::string field(c.field, c.field_size);
    unsigned char len = static_cast<unsigned char>(c.len);
    size_t readable = len > 11 ? 11 : len;
    ASSERT_LE(readable, c.field_size) << "bad row " << field;
    std::unique_ptr<char[]> exact(new char[readable ? readable : 1]);
    std::memcpy(exact.get(), field.data(), readable);
    EXPECT_EQ(Chr2Int(exact.get(), len), c.expected) << field << " len " << c.len;
  }
}

}  // namespace
