// The amount in words against the reference writer it replaced: the same bytes for every group,
// for many amounts, for layouts with unusual separators and for texts that are no layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "money/amount_words.h"
#include "money/amount_words_reference.h"
#include "pdvkit/money.h"

namespace {

// Both writers on a copy of `text` in a heap block of exactly its size (ASan sees a read past the
// terminator); true when they give the same bytes.
::testing::AssertionResult SameWords(const std::string &text) {
  const std::vector<char> exact(text.c_str(), text.c_str() + text.size() + 1);
  const std::string expected = reference::reference_extenso(exact.data());
  const std::string got = Extenso(exact.data());
  if (got == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << testing::PrintToString(text) << " gives " << testing::PrintToString(got)
         << ", the reference " << testing::PrintToString(expected);
}

// The layout of the six groups (five integer groups of 0 to 999, then centavos 0 to 99).
std::string Layout(const int (&groups)[6]) {
  char text[32];
  std::snprintf(text, sizeof text, "%03d.%03d.%03d.%03d.%03d,%02d", groups[0], groups[1], groups[2],
                groups[3], groups[4], groups[5]);
  return text;
}

// Groups drawn so that zero and one, which change the names and joins, come often.
int RandomGroup(std::mt19937 &random, int limit) {
  switch (random() % 4) {
    case 0:
      return 0;
    case 1:
      return 1;
    default:
      return static_cast<int>(random() % static_cast<unsigned>(limit));
  }
}

TEST(ExtensoDifference, EveryGroupValueInEveryPlace) {
  std::mt19937 random(70243);
  for (int place = 0; place < 6; ++place) {
    const int limit = place == 5 ? 100 : 1000;
    for (int value = 0; value < limit; ++value) {
      for (int others = 0; others < 3; ++others) {
        int groups[6];
        for (int g = 0; g < 6; ++g) {
          // The other groups: all zero, all one, or drawn.
          groups[g] = others == 0 ? 0 : others == 1 ? 1 : RandomGroup(random, g == 5 ? 100 : 1000);
        }
        groups[place] = value;
        ASSERT_TRUE(SameWords(Layout(groups)));
      }
    }
  }
}

TEST(ExtensoDifference, RandomAmounts) {
  std::mt19937 random(1234);
  for (int n = 0; n < 300000; ++n) {
    int groups[6];
    for (int g = 0; g < 6; ++g) groups[g] = RandomGroup(random, g == 5 ? 100 : 1000);
    ASSERT_TRUE(SameWords(Layout(groups)));
  }
}

// The separators are not checked but take part in the " DE" and " REAL" readings: each may be a
// dot, a comma, a digit, a blank or any byte but the terminator.
TEST(ExtensoDifference, AnySeparators) {
  std::mt19937 random(1519);
  const char kChoices[] = {'.', '.', ',', '0', '1', ' ', 'x', '\x7F', '\x80', '\xFF', '\x01'};
  const int kAmounts[][6] = {{0, 0, 0, 0, 1, 0},   {0, 0, 0, 0, 1, 1}, {0, 0, 1, 0, 0, 0},
                             {0, 1, 0, 0, 0, 50},  {1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0},
                             {0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 1}, {5, 0, 0, 0, 0, 0},
                             {0, 0, 2, 0, 100, 0}, {0, 0, 0, 0, 2, 0}, {0, 0, 100, 0, 0, 0}};
  for (const auto &amount : kAmounts) {
    for (int n = 0; n < 2000; ++n) {
      std::string layout = Layout(amount);
      for (const size_t at : {3u, 7u, 11u, 15u, 19u}) {
        layout[at] = kChoices[random() % sizeof kChoices];
      }
      ASSERT_TRUE(SameWords(layout));
    }
  }
}

// Texts that are no layout: every length up to 30, digits in most places, and one character
// changed (a terminator cuts the text there).
TEST(ExtensoDifference, TextsThatAreNoLayout) {
  std::mt19937 random(22);
  const char kChoices[] = {'0', '1', '9', '.', ',', '/', ':', 'a', ' ', '\xB9', '\0'};
  for (size_t length = 0; length <= 30; ++length) {
    for (int n = 0; n < 3000; ++n) {
      std::string text(length, '0');
      for (size_t i = 0; i < length; ++i) {
        const bool separator = i == 3 || i == 7 || i == 11 || i == 15 || i == 19;
        text[i] = separator ? '.' : static_cast<char>('0' + random() % 10);
      }
      if (length > 0) {
        const char c = kChoices[random() % sizeof kChoices];
        const size_t at = random() % length;
        text[at] = c;
        if (c == '\0') text.resize(at);
      }
      ASSERT_TRUE(SameWords(text));
    }
  }
  EXPECT_STREQ(Extenso(nullptr), reference::reference_extenso(nullptr));
}

// The words of one group, for every three characters of digits and their neighbours.
TEST(ExtensoDifference, EveryGroupText) {
  const std::string kChars = "0123456789/:a .";
  for (char h : kChars) {
    for (char t : kChars) {
      for (char u : kChars) {
        const char group[3] = {h, t, u};  // no terminator needed
        const std::string expected = reference::reference_group(group);
        EXPECT_EQ(pdvkit::ExtensoCentena(group), expected) << std::string(group, 3);
      }
    }
  }
}

// A result that is fed back, whole or from inside, is no layout; the reference says the same.
TEST(ExtensoDifference, ItsOwnResultFedBack) {
  for (const char *amount : {"454.454.454.454.454,54", "000.000.000.000.001,00"}) {
    const std::string expected = reference::reference_extenso(reference::reference_extenso(amount));
    EXPECT_EQ(Extenso(Extenso(amount)), expected);
    const char *words = Extenso(amount);
    const std::string inner_expected =
        reference::reference_extenso(reference::reference_extenso(amount) + 3);
    EXPECT_EQ(Extenso(words + 3), inner_expected);
  }
}

}  // namespace
