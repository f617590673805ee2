// The text of the link: how each unit of the link is named, and the bounds of the caller's buffer.
#include "trace/link_text.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pdvkit::link_text::Direction;
using Bytes = std::vector<uint8_t>;

constexpr Direction kHost = Direction::kHostToPad;
constexpr Direction kPad = Direction::kPadToHost;

TEST(LinkText, NamesEachKindOfUnit) {
  // More than the hex column shows; the 20 'x' cancel out, so the check is ETX alone.
  Bytes long_packet(23, 'x');
  long_packet.front() = 0x02;
  long_packet[21] = 0x03;
  long_packet.back() = 0x03;
  const struct {
    const char *name;
    Direction direction;
    Bytes bytes;
    const char *expected;
  } cases[] = {
      {"command",
       kHost,
       {0x02, 0x41, 0x31, 0x03, 0x73},
       "host > pad  02 41 31 03 73        STX 'A1' ETX LRC=73"},
      {"ack", kPad, {0x06}, "pad > host  06                    ACK"},
      {"nak", kHost, {0x15}, "host > pad  15                    NAK"},
      {"wrong check",
       kPad,
       {0x02, 0x4F, 0x4B, 0x03, 0x06},
       "pad > host  02 4F 4B 03 06        STX 'OK' ETX LRC=06 (wrong, 07 expected)"},
      {"si framing",
       kPad,
       {0x0F, 0x4F, 0x4B, 0x0E, 0x0A},
       "pad > host  0F 4F 4B 0E 0A        SI 'OK' SO LRC=0A"},
      {"empty packet",
       kHost,
       {0x02, 0x03, 0x03},
       "host > pad  02 03 03              STX ETX LRC=03"},
      {"cut short",
       kPad,
       {0x02, 0x4F},
       "pad > host  02 4F                 STX 'O'  (no end character)"},
      {"end without check",
       kPad,
       {0x02, 0x03},
       "pad > host  02 03                 STX ETX  (no end character)"},
      {"quote in text",
       kPad,
       {0x02, 0x69, 0x74, 0x27, 0x73, 0x03, 0x4A},
       "pad > host  02 69 74 27 73 03 4A   STX 'it' 0x27 's' ETX LRC=4A"},
      {"stray printable", kPad, {0x41}, "pad > host  41                    'A'"},
      {"other bytes", kPad, {0x04, 0xFF, 0x7F}, "pad > host  04 FF 7F              0x04 0xFF 0x7F"},
      {"long packet", kPad, long_packet,
       "pad > host  02 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 ...  "
       "STX 'xxxxxxxxxxxxxxxxxxxx' ETX LRC=03"},
      {"nothing", kHost, {}, "host > pad                        "},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(pdvkit::link_text::format_event(c.direction, c.bytes.data(), c.bytes.size()),
              c.expected)
        << c.name;
  }
}

// The rest of a frame whose start an earlier line showed: its text runs to the end character of
// its own framing, and the byte after that is its check character, whatever its value.
TEST(LinkText, NamesTheRestOfAFrame) {
  using pdvkit::link_text::Part;
  struct Case {
    std::string rest;
    Part part;
    uint8_t start;
    const char *named;
  } const kCases[] = {
      {"\x06", Part::kRestFromCheck, 0x02, "LRC=06  (the rest of a frame)"},
      {"\x06", Part::kRestOfText, 0x02, "ACK  (the rest of a frame)"},  // an ACK inside the text
      {"\x03\x06", Part::kRestOfText, 0x02, "ETX LRC=06  (the rest of a frame)"},
      {"****\x03"
       "A",
       Part::kRestOfText, 0x02, "'****' ETX LRC=41  (the rest of a frame)"},
      {"****", Part::kRestOfText, 0x02, "'****'  (the rest of a frame)"},
      {"**\x0E\x15\x06", Part::kRestOfText, 0x0F, "'**' SO LRC=15 ACK  (the rest of a frame)"},
      // The other framing's end character is text: an STX frame ends with ETX, an SI frame with SO.
      {"\x0E**\x03*", Part::kRestOfText, 0x02, "SO '**' ETX LRC=2A  (the rest of a frame)"},
      {"\x03**\x0E*", Part::kRestOfText, 0x0F, "ETX '**' SO LRC=2A  (the rest of a frame)"},
  };
  for (const Case &c : kCases) {
    char out[128];
    const size_t n =
        pdvkit::link_text::name_frame_rest(reinterpret_cast<const uint8_t *>(c.rest.data()),
                                           c.rest.size(), c.part, c.start, out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.named) << c.rest;
  }
}

TEST(LinkText, NamesAtMost64Bytes) {
  Bytes packet = {0x02};
  packet.insert(packet.end(), 80, 'x');
  packet.push_back(0x03);
  // The names stop after 64 bytes (STX and 63 'x') and give the length of the named run.
  EXPECT_EQ(pdvkit::link_text::name_bytes(packet.data(), packet.size()),
            "STX '" + std::string(63, 'x') + "' ... (82 bytes)");
  // The longest text there is: a packet cut short whose named bytes each need a hex name.
  Bytes worst(600, 0x80);
  worst[0] = 0x02;
  const std::string text = pdvkit::link_text::format_event(kHost, worst.data(), worst.size());
  EXPECT_LT(text.size(), pdvkit::link_text::kMaxEventText);
  EXPECT_NE(text.find("0x80 ... (600 bytes)  (no end character)"), std::string::npos) << text;
}

TEST(LinkText, StaysInsideTheCallersBuffer) {
  const Bytes command = {0x02, 0x41, 0x31, 0x03, 0x73};
  const std::string whole = "host > pad  02 41 31 03 73        STX 'A1' ETX LRC=73";
  for (size_t size : {size_t{0}, size_t{1}, size_t{8}, whole.size(), whole.size() + 1}) {
    char buffer[128];
    memset(buffer, '#', sizeof buffer);
    const size_t needed =
        pdvkit::link_text::format_event(kHost, command.data(), command.size(), buffer, size);
    EXPECT_EQ(needed, whole.size()) << "size " << size;
    for (size_t i = size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << "size " << size;
    if (size > 0) {
      EXPECT_EQ(std::string(buffer), whole.substr(0, size - 1)) << "size " << size;
    }
  }
  char name[4];
  EXPECT_EQ(pdvkit::link_text::name_bytes(command.data(), command.size(), name, sizeof name),
            strlen("STX 'A1' ETX 's'"));
  EXPECT_STREQ(name, "STX");
}

}  // namespace
