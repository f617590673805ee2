// Feeds a device server's stream of arbitrary bytes to the client's Telnet, in pieces and with
// line buffers of sizes the input chooses. Input: byte 0 the piece size, byte 1 the line
// buffer's room (each at least 1), the rest the stream. Each line buffer is allocated at exactly
// its room, so a write past it is caught; decode must take input or give bytes on every call
// that has room, give no more line bytes than it took, and keep its replies whole commands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/telnet_codec.h"

namespace {

namespace telnet = pdvkit::platform::telnet;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = data[0] == 0 ? 1 : data[0];
  const size_t room = data[1] == 0 ? 1 : data[1];
  const uint8_t *stream = data + 2;
  const size_t length = size - 2;

  telnet::Codec codec;
  uint8_t offer[telnet::kOfferSize];
  codec.offer(offer);
  size_t at = 0;
  size_t line_bytes = 0;
  while (at < length) {
    const size_t here = length - at < piece ? length - at : piece;
    std::vector<uint8_t> line(room);
    size_t count = 0;
    const size_t taken = codec.decode(stream + at, here, line.data(), room, &count);
    check(taken <= here && count <= room);
    check(taken > 0 || count > 0 || codec.reply_count() > 0);
    check(codec.reply_count() % 3 == 0 && codec.reply_count() <= telnet::Codec::kReplyCapacity);
    for (size_t i = 0; i < codec.reply_count(); i += 3) {
      const uint8_t verb = codec.replies()[i + 1];
      check(codec.replies()[i] == telnet::kIac && verb >= telnet::kWill);
    }
    codec.take_replies();
    line_bytes += count;
    at += taken;
    check(line_bytes <= at);
  }
  (void)codec.negotiation();
  for (uint8_t command = 0; command <= telnet::kLastCommand + 1; ++command) {
    (void)codec.answer(command);
  }

  // The escape of the stream's bytes as line bytes, into room of the chosen size.
  std::vector<uint8_t> escaped(room);
  size_t taken = 0;
  while (taken < length) {
    size_t written = 0;
    const size_t step =
        telnet::Codec::escape(stream + taken, length - taken, escaped.data(), room, &written);
    check(written <= room);
    if (step == 0) {
      check(room == 1 && stream[taken] == telnet::kIac);
      break;
    }
    taken += step;
  }
  return 0;
}
