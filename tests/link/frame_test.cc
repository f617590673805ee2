// The vocabulary of the pad's line: which bytes start frames and which end them, where a frame
// ends, the check character and the names of the control characters.
#include "link/frame.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace link = pdvkit::link;
using Bytes = std::vector<uint8_t>;

TEST(Frame, EveryFirstByte) {
  for (int b = 0; b < 256; ++b) {
    const uint8_t first = static_cast<uint8_t>(b);
    const bool start = b == 0x02 || b == 0x0F;
    EXPECT_EQ(link::is_start(first), start) << b;
    // A run made as a frame would be after this first byte: whole only after a start character,
    // and closed only by the end character that goes with it.
    const uint8_t end = b == 0x02 ? 0x03 : 0x0E;
    EXPECT_EQ(link::end_for(first), end) << b;
    const Bytes run = {first, 'A', end, static_cast<uint8_t>('A' ^ end)};
    EXPECT_EQ(link::frame_length(run.data(), run.size()), start ? 4u : 0u) << b;
    EXPECT_EQ(link::is_whole_frame(run.data(), run.size()), start) << b;
    const Bytes other_end = {first, 'A', static_cast<uint8_t>(end == 0x03 ? 0x0E : 0x03), 0x00};
    EXPECT_EQ(link::frame_length(other_end.data(), other_end.size()), 0u) << b;
    // Only the six control characters have names.
    const bool named = b == 0x02 || b == 0x03 || b == 0x06 || b == 0x0E || b == 0x0F || b == 0x15;
    EXPECT_EQ(link::control_name(first) != nullptr, named) << b;
  }
}

TEST(Frame, ControlCharacters) {
  const struct {
    uint8_t byte;
    uint8_t value;
    const char *name;
  } kCases[] = {{link::kSTX, 0x02, "STX"}, {link::kETX, 0x03, "ETX"}, {link::kACK, 0x06, "ACK"},
                {link::kSO, 0x0E, "SO"},   {link::kSI, 0x0F, "SI"},   {link::kNAK, 0x15, "NAK"}};
  for (const auto &c : kCases) {
    EXPECT_EQ(c.byte, c.value) << c.name;
    EXPECT_STREQ(link::control_name(c.byte), c.name);
  }
  EXPECT_EQ(link::kACK, ccACK);
  EXPECT_EQ(link::kNAK, ccNAK);
}

TEST(Frame, WhereAFrameEnds) {
  const struct {
    const char *name;
    Bytes bytes;
    size_t length;
  } kCases[] = {
      {"empty run", {}, 0},
      {"start alone", {0x02}, 0},
      {"empty text", {0x02, 0x03, 0x03}, 3},
      {"no check character yet", {0x02, 0x41, 0x03}, 0},
      {"the first end character ends it", {0x02, 0x41, 0x03, 0x42, 0x03, 0x03}, 4},
      {"bytes after the frame", {0x02, 0x41, 0x03, 0x42, 0x06}, 4},
      {"SO is text in an STX frame", {0x02, 0x0E, 0x03, 0x0D}, 4},
      {"SI frame ends at SO", {0x0F, 0x41, 0x03, 0x0E, 0x4C}, 5},
      {"the check may be a start character", {0x02, 0x03, 0x02}, 3},
      {"no frame after ACK", {0x06, 0x02, 0x03, 0x03}, 0},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(link::frame_length(c.bytes.data(), c.bytes.size()), c.length) << c.name;
    EXPECT_EQ(link::is_whole_frame(c.bytes.data(), c.bytes.size()),
              c.length != 0 && c.length == c.bytes.size())
        << c.name;
    // Byte by byte, the reader says so at the frame's last byte and at no other.
    link::FrameReader reader;
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      EXPECT_EQ(reader.add(c.bytes[i]), c.length != 0 && i + 1 == c.length) << c.name << " " << i;
      EXPECT_EQ(reader.framed(), link::is_start(c.bytes[0])) << c.name << " " << i;
    }
  }
}

TEST(Frame, CheckCharacter) {
  const struct {
    std::string bytes;
    uint8_t check;
  } kCases[] = {{"", 0x00},
                {"A1\x03", 0x73},
                {"OK\x03", 0x07},
                {"12\x0E", 0x0D},
                {std::string("\x00\xFF\x0F", 3), 0xF0}};
  for (const auto &c : kCases) {
    EXPECT_EQ(
        link::check_character(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size()),
        c.check)
        << c.bytes;
  }
}

}  // namespace
