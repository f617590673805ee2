// The names of the control characters.
#include "link/frame.h"

namespace pdvkit {
namespace link {

const char *control_name(uint8_t byte) {
  switch (byte) {
    case kSTX:
      return "STX";
    case kETX:
      return "ETX";
    case kACK:
      return "ACK";
    case kSO:
      return "SO";
    case kSI:
      return "SI";
    case kNAK:
      return "NAK";
    default:
      return nullptr;
  }
}

}  // namespace link
}  // namespace pdvkit
