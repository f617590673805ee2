// The client's Telnet: what it answers to each option command, the line's bytes it takes out of
// the stream, and the commands and escapes it writes.
#include "platform/telnet_codec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pdvkit {
namespace platform {
namespace telnet {
namespace {

using Bytes = std::vector<uint8_t>;

// Despite the name, the bytes come out in decimal, each followed by a space, so failures print in
// the same form as the tables below.
std::string Hex(const Bytes &bytes) {
  std::string out;
  for (uint8_t b : bytes) out += std::to_string(b) + " ";
  return out;
}

// Feeds `stream` to `codec` `piece` bytes at a time; returns the line's bytes and collects the
// replies.
Bytes Feed(Codec &codec, const Bytes &stream, size_t piece, Bytes *replies) {
  Bytes data;
  size_t at = 0;
  while (at < stream.size()) {
    const size_t length = std::min(piece, stream.size() - at);
    size_t taken_here = 0;
    // decode may take less than it was given, when `out` or its queue of replies is full, so the
    // remainder is offered again until the piece is used up.
    while (taken_here < length) {
      uint8_t out[64];
      size_t count = 0;
      const size_t taken = codec.decode(stream.data() + at + taken_here, length - taken_here, out,
                                        sizeof out, &count);
      data.insert(data.end(), out, out + count);
      replies->insert(replies->end(), codec.replies(), codec.replies() + codec.reply_count());
      // Emptying the queue after each call gives the next decode room for its replies.
      codec.take_replies();
      EXPECT_TRUE(taken > 0 || count > 0) << "no progress";
      // EXPECT_TRUE records the failure but does not stop, so without this return a stuck decoder
      // would loop here for ever.
      if (taken == 0 && count == 0) return data;
      taken_here += taken;
    }
    at += length;
  }
  return data;
}

// A codec that has already made its offer, so that what the tests feed it is taken as the server's
// answer. The offer's bytes are checked in the next test and dropped here.
Codec Offered() {
  Codec codec;
  uint8_t offer[kOfferSize];
  codec.offer(offer);
  return codec;
}

// With 251 for WILL and 253 for DO, the offer asks for binary (0) and suppress-go-ahead (3) in
// both directions, and for the COM port option (44) from the client's side only.
TEST(TelnetCodec, OfferAsksForBinarySuppressGoAheadAndTheComPort) {
  Codec codec;
  uint8_t offer[kOfferSize];
  const size_t size = codec.offer(offer);
  EXPECT_EQ(Hex(Bytes(offer, offer + size)),
            Hex({255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 251, 44}));
  EXPECT_EQ(codec.negotiation(), Codec::Negotiation::kPending);
}

// A server that offers first (as ser2net does) has its offers answered, and the client's offer
// then asks only for what is left; asking again would leave an option waiting for an answer
// that never comes.
TEST(TelnetCodec, OfferLeavesOutWhatTheServerAskedForFirst) {
  // In the first case the server's commands settle all but the client's own WILL 3, so that is the
  // whole offer, and the negotiation is done without waiting for its answer. In the second, WILL 0
  // is answered with DO 0, so the offer leaves out DO 0 but still asks WILL 0.
  const struct {
    const char *name;
    Bytes stream;
    Bytes replies;
    Bytes offer;
    Codec::Negotiation after_offer;
  } cases[] = {
      {"everything offered by the server",
       {255, 251, 3, 255, 251, 1, 255, 254, 1, 255, 253, 0, 255, 251, 0, 255, 253, 44},
       {255, 253, 3, 255, 254, 1, 255, 251, 0, 255, 253, 0, 255, 251, 44},
       {255, 251, 3},
       Codec::Negotiation::kDone},
      {"binary one way only",
       {255, 251, 0},
       {255, 253, 0},
       {255, 251, 0, 255, 251, 3, 255, 253, 3, 255, 251, 44},
       Codec::Negotiation::kPending},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Codec codec;
    Bytes replies;
    // The stream must be fed before offer is called, since the test is about what the server said
    // first.
    Feed(codec, c.stream, c.stream.size(), &replies);
    EXPECT_EQ(Hex(replies), Hex(c.replies));
    uint8_t offer[kOfferSize];
    const size_t size = codec.offer(offer);
    EXPECT_EQ(Hex(Bytes(offer, offer + size)), Hex(c.offer));
    EXPECT_EQ(codec.negotiation(), c.after_offer);
  }
}

// A reply is due only when a command asks for a change. Repeated agreements, answers to the offer
// and refusals of what is already off stay silent, which keeps two Telnet ends from answering each
// other endlessly.
TEST(TelnetCodec, AnswersEachOptionCommandOnceAtMost) {
  const struct {
    const char *name;
    Bytes stream;
    Bytes replies;
  } cases[] = {
      {"WILL ECHO refused", {255, 251, 1}, {255, 254, 1}},
      {"DO ECHO refused", {255, 253, 1}, {255, 252, 1}},
      {"an unknown WILL refused", {255, 251, 200}, {255, 254, 200}},
      {"an unknown DO refused", {255, 253, 24}, {255, 252, 24}},
      {"WONT or DONT of what is off: no answer", {255, 252, 1, 255, 254, 24}, {}},
      {"the answers to the offer need none", {255, 253, 0, 255, 251, 0, 255, 253, 44}, {}},
      {"a repeated DO after the agreement", {255, 253, 0, 255, 253, 0, 255, 253, 0}, {}},
      {"WILL COM-PORT-OPTION from the server accepted", {255, 251, 44}, {255, 253, 44}},
      {"DONT BINARY after it was agreed", {255, 253, 0, 255, 254, 0}, {255, 252, 0}},
  };
  for (const auto &c : cases) {
    // Pieces of one and two bytes cut each three-byte command in the middle, so the codec has to
    // keep its place between calls.
    for (const size_t piece : {size_t{1}, size_t{2}, c.stream.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      Codec codec = Offered();
      Bytes replies;
      // None of these streams holds pad data, so a byte returned here would be part of a command
      // leaking into the line.
      EXPECT_TRUE(Feed(codec, c.stream, piece, &replies).empty());
      EXPECT_EQ(Hex(replies), Hex(c.replies));
    }
  }
}

// Done takes binary in both directions and the COM port option from either side; suppress-go-ahead
// has no say. With one direction of binary missing the result stays pending, and a refusal of
// binary or of the COM port counts even when the rest is agreed.
TEST(TelnetCodec, NegotiationEndsInAgreementOrARefusal) {
  const struct {
    const char *name;
    Bytes stream;
    Codec::Negotiation result;
  } cases[] = {
      {"everything agreed", {255, 253, 0, 255, 251, 0, 255, 253, 44}, Codec::Negotiation::kDone},
      {"COM port offered by the server instead",
       {255, 253, 0, 255, 251, 0, 255, 251, 44},
       Codec::Negotiation::kDone},
      {"SUPPRESS-GO-AHEAD refused: no matter",
       {255, 253, 0, 255, 251, 0, 255, 253, 44, 255, 254, 3, 255, 252, 3},
       Codec::Negotiation::kDone},
      {"binary agreed one way only", {255, 253, 0, 255, 253, 44}, Codec::Negotiation::kPending},
      {"DONT BINARY", {255, 254, 0, 255, 251, 0, 255, 253, 44}, Codec::Negotiation::kBinaryRefused},
      {"WONT BINARY", {255, 253, 0, 255, 252, 0, 255, 253, 44}, Codec::Negotiation::kBinaryRefused},
      {"DONT COM-PORT-OPTION",
       {255, 253, 0, 255, 251, 0, 255, 254, 44},
       Codec::Negotiation::kComPortRefused},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Codec codec = Offered();
    Bytes replies;
    Feed(codec, c.stream, c.stream.size(), &replies);
    EXPECT_EQ(codec.negotiation(), c.result);
  }
}

// What must reach the pad's protocol is the stream without its Telnet commands and with each
// doubled 255 made one. A subnegotiation is skipped whatever its length or option, and the B after
// each command shows that the decoder finds its way back to data.
TEST(TelnetCodec, TakesTheLinesBytesOutOfTheStream) {
  const struct {
    const char *name;
    Bytes stream;
    Bytes data;
  } cases[] = {
      {"plain bytes", {2, 'O', 'K', 3, 7}, {2, 'O', 'K', 3, 7}},
      {"IAC IAC is one 0xFF", {'A', 255, 255, 'B'}, {'A', 255, 'B'}},
      {"CR and NUL stay in binary mode", {13, 0, 13, 10}, {13, 0, 13, 10}},
      {"NOP, GA and a stray SE carry nothing",
       {'A', 255, 241, 255, 249, 255, 240, 'B'},
       {'A', 'B'}},
      {"a subnegotiation carries nothing", {'A', 255, 250, 44, 107, 1, 255, 240, 'B'}, {'A', 'B'}},
      {"an overlong subnegotiation",
       {'A', 255, 250, 99, 1,  2,  3,  4,  5,  6,  7,   8,   9,  10,
        11,  12,  13,  14, 15, 16, 17, 18, 19, 20, 255, 240, 'B'},
       {'A', 'B'}},
      {"a command inside a subnegotiation ends it",
       {'A', 255, 250, 44, 1, 255, 251, 1, 'B'},
       {'A', 'B'}},
      {"an option command between line bytes", {'A', 255, 251, 1, 'B'}, {'A', 'B'}},
  };
  for (const auto &c : cases) {
    // Each stream must give the same data wherever it is cut, including between the two bytes of
    // an escaped 255.
    for (const size_t piece : {size_t{1}, size_t{3}, c.stream.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      Codec codec = Offered();
      Bytes replies;
      EXPECT_EQ(Hex(Feed(codec, c.stream, piece, &replies)), Hex(c.data));
    }
  }
}

// Answers are looked up by the client's command number although the server sends them 100 higher:
// 101 is found under kSetBaudRate, which is 1. The modem state, sent as 107, is kept apart from
// the answers.
TEST(TelnetCodec, ReadsTheServersAnswersToComPortCommands) {
  Codec codec = Offered();
  Bytes replies;
  // SET-BAUDRATE answered 1200 (0x000004B0), SET-DATASIZE 7, SET-PARITY with an escaped 255,
  // NOTIFY-MODEMSTATE 0x30, and a purge answer too short to be one.
  const Bytes stream = {255, 250, 44, 101, 0,    0,   4,   176, 255, 240,  //
                        255, 250, 44, 102, 7,    255, 240,                 //
                        255, 250, 44, 103, 255,  255, 255, 240,            //
                        255, 250, 44, 107, 0x30, 255, 240,                 //
                        255, 250, 44, 112, 255,  240};
  // One byte per call, so each subnegotiation is put together over many calls.
  Feed(codec, stream, 1, &replies);
  EXPECT_TRUE(codec.answer(kSetBaudRate).received);
  EXPECT_EQ(codec.answer(kSetBaudRate).value, 1200u);
  EXPECT_EQ(codec.answer(kSetDataSize).value, 7u);
  EXPECT_EQ(codec.answer(kSetParity).value, 255u);
  EXPECT_EQ(codec.modem_state(), 0x30);
  EXPECT_FALSE(codec.answer(kPurgeData).received);
  EXPECT_FALSE(codec.answer(kSetStopSize).received);
  // Numbers that are no command of the client's must read as not received, whether too low or too
  // high.
  EXPECT_FALSE(codec.answer(0).received);
  EXPECT_FALSE(codec.answer(200).received);
  // Answers stay until cleared; without this an old one could pass for the reply to a command sent
  // later.
  codec.clear_answers();
  EXPECT_FALSE(codec.answer(kSetBaudRate).received);
}

// command takes the value's width in bytes, 4 for the baud rate and 1 for a purge, and writes it
// highest byte first.
TEST(TelnetCodec, WritesCommandsAndEscapesIac) {
  uint8_t out[kCommandSize];
  size_t size = Codec::command(kSetBaudRate, 1200, 4, out);
  EXPECT_EQ(Hex(Bytes(out, out + size)), Hex({255, 250, 44, 1, 0, 0, 4, 176, 255, 240}));
  // The largest command there is: four value bytes of 255 double to eight, and with four bytes
  // before and two after them that makes 14, exactly kCommandSize.
  size = Codec::command(kSetBaudRate, 0xFFFFFFFFu, 4, out);
  EXPECT_EQ(size, kCommandSize);
  EXPECT_EQ(Hex(Bytes(out, out + size)),
            Hex({255, 250, 44, 1, 255, 255, 255, 255, 255, 255, 255, 255, 255, 240}));
  size = Codec::command(kPurgeData, 3, 1, out);
  EXPECT_EQ(Hex(Bytes(out, out + size)), Hex({255, 250, 44, 12, 3, 255, 240}));

  const Bytes line = {2, 255, 'A', 3, 255};
  uint8_t stream[16];
  size_t written = 0;
  // The result counts input bytes taken, `written` the output bytes: five go in and seven come
  // out, since two of them are 255.
  EXPECT_EQ(Codec::escape(line.data(), line.size(), stream, sizeof stream, &written), 5u);
  EXPECT_EQ(Hex(Bytes(stream, stream + written)), Hex({2, 255, 255, 'A', 3, 255, 255}));
  // An escape that does not fit whole is left for the next call.
  EXPECT_EQ(Codec::escape(line.data(), line.size(), stream, 2, &written), 1u);
  // With room for two bytes, the first takes one; the 255 after it needs two, so it stays untaken
  // and the last place is left empty.
  EXPECT_EQ(written, 1u);
}

// Replies that would overflow their queue wait: decode stops, and goes on once they are taken.
TEST(TelnetCodec, ManyRefusalsInOneReadAreAllAnswered) {
  Codec codec = Offered();
  Bytes stream;
  // Forty offers of options the codec does not know, all in one read, each owed a three-byte
  // refusal.
  for (int option = 100; option < 140; ++option) {
    stream.insert(stream.end(), {255, 251, static_cast<uint8_t>(option)});
  }
  Bytes replies;
  Feed(codec, stream, stream.size(), &replies);
  // ASSERT, because the loop below indexes the replies and must not run past a shorter list.
  ASSERT_EQ(replies.size(), 40u * 3);
  for (int i = 0; i < 40; ++i) {
    // 254 is DONT, and the option numbers must rise from 100, so no refusal was lost, repeated or
    // put out of order.
    EXPECT_EQ(replies[i * 3 + 1], 254);
    EXPECT_EQ(replies[i * 3 + 2], 100 + i);
  }
}

}  // namespace
}  // namespace telnet
}  // namespace platform
}  // namespace pdvkit
