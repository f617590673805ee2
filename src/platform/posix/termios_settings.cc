// Line settings to termios and back.
#include "platform/posix/termios_settings.h"

#include <stddef.h>

#include <cstring>
#include <type_traits>

namespace pdvkit {
namespace platform {
namespace {

// A value of the line settings and the termios bits that carry it.
template <typename Value, typename Bits>
struct Entry {
  Value value;
  Bits bits;
};

// A rate has to match an entry exactly: 9600 gives B9600, while 9601 is refused rather than
// rounded. There is no entry for 0.
constexpr Entry<uint32_t, speed_t> kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The same mask clears the old parity, isolates it on reading back and leaves it out of the
// comparison in same_but_framing.
constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;
constexpr Entry<uint8_t, tcflag_t> kByteSizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};
// Without PARENB the odd and mark bits mean nothing: such bits read back as no parity.
constexpr Entry<uint8_t, tcflag_t> kParities[] = {
    {0, 0}, {1, PARENB | PARODD}, {2, PARENB}, {3, PARENB | CMSPAR | PARODD}, {4, PARENB | CMSPAR},
};

// The bits of `value`; false when the table does not have it.
template <typename Value, typename Bits, size_t N>
bool bits_for(const Entry<Value, Bits> (&table)[N], typename std::common_type<Value>::type value,
              Bits *bits) {
  // On a miss `*bits` stays unwritten, so a caller may use it only after true.
  for (const auto &entry : table) {
    if (entry.value == value) {
      *bits = entry.bits;
      return true;
    }
  }
  return false;
}

// The value that `bits` carry, else `fallback`.
template <typename Value, typename Bits, size_t N>
Value value_of(const Entry<Value, Bits> (&table)[N], typename std::common_type<Bits>::type bits,
               typename std::common_type<Value>::type fallback) {
  // common_type keeps `bits` and `fallback` out of template deduction, so a plain literal 0
  // converts to the table's Value instead of conflicting with it.
  for (const auto &entry : table) {
    // The comparison is for equality, so callers mask out unrelated bits first.
    if (entry.bits == bits) return entry.value;
  }
  return fallback;
}

bool stop_bits_for(uint8_t stop_bits, uint8_t byte_size, tcflag_t *bits) {
  switch (stop_bits) {
    case 0:
      *bits = 0;
      return true;
    // With 5 data bits the two-stop-bit setting sends one and a half.
    case 1:
      *bits = CSTOPB;
      // The bits are written even when this is false; the caller then drops them.
      return byte_size == 5;
    case 2:
      *bits = CSTOPB;
      return true;
  }
  return false;
}

uint32_t rts_mode_of(const LineSettings &settings) {
  return (settings.flags & line_flags::kRtsControlMask) >> line_flags::kRtsControlShift;
}

}  // namespace

bool apply_line_settings(const LineSettings &settings, termios *tio) {
  speed_t speed;
  tcflag_t size_bits;
  tcflag_t parity_bits;
  tcflag_t stop_bits;
  // All lookups go to locals before `tio` is touched, so a refused setting cannot leave it half
  // changed.
  if (!bits_for(kSpeeds, settings.baud_rate, &speed) ||
      !bits_for(kByteSizes, settings.byte_size, &size_bits) ||
      !bits_for(kParities, settings.parity, &parity_bits) ||
      !stop_bits_for(settings.stop_bits, settings.byte_size, &stop_bits)) {
    return false;
  }
  const uint32_t flags = settings.flags;

  // Flow control and parity checking are cleared here and set again below only on request, so none
  // lingers from earlier settings. ICRNL left on would turn a received 0x0D into 0x0A, and ISTRIP
  // would cut off the eighth bit.
  tio->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY | INPCK | IGNPAR);
  tio->c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // With ICANON on, input would be held back until a line is complete, and VMIN and VTIME would
  // not apply.
  tio->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE is a field of several bits: CS7 ORed over an old CS8 would still read as CS8.
  tio->c_cflag &= ~(CSIZE | kParityBits | CSTOPB | CRTSCTS);
  // CLOCAL ignores the carrier line, and CREAD enables the receiver.
  tio->c_cflag |= size_bits | parity_bits | stop_bits | CLOCAL | CREAD;
  // As IGNPAR and PARMRK are cleared above, a byte with bad parity is read as 0.
  if ((flags & line_flags::kParity) != 0 && settings.parity != 0) tio->c_iflag |= INPCK;
  // One flag covers both directions: CTS gating output and RTS signalling input room.
  if ((flags & line_flags::kOutxCtsFlow) != 0 ||
      rts_mode_of(settings) == line_flags::kControlHandshake) {
    tio->c_cflag |= CRTSCTS;
  }
  // IXON lets a received XOFF pause output; IXOFF lets the tty send XOFF when its input fills.
  if ((flags & line_flags::kOutX) != 0) tio->c_iflag |= IXON;
  if ((flags & line_flags::kInX) != 0) tio->c_iflag |= IXOFF;
  // A character of 0 keeps the one the tty already has.
  if (settings.xon_char != 0) tio->c_cc[VSTART] = static_cast<cc_t>(settings.xon_char);
  if (settings.xoff_char != 0) tio->c_cc[VSTOP] = static_cast<cc_t>(settings.xoff_char);
  // With both at 0 a read returns at once, with 0 bytes when nothing is queued; TtyDevice::read
  // relies on this.
  tio->c_cc[VMIN] = 0;
  tio->c_cc[VTIME] = 0;
  cfsetispeed(tio, speed);
  cfsetospeed(tio, speed);
  return true;
}

LineSettings line_settings_from_termios(const termios &tio) {
  LineSettings settings;
  std::memset(&settings, 0, sizeof settings);
  settings.length = sizeof settings;
  // An unlisted speed reads as 0, which apply_line_settings would refuse.
  settings.baud_rate = value_of(kSpeeds, cfgetospeed(&tio), 0);
  settings.byte_size = value_of(kByteSizes, tio.c_cflag & CSIZE, 8);
  settings.parity = value_of(kParities, tio.c_cflag & kParityBits, 0);
  // One and a half stop bits come back as 2, which maps to the same CSTOPB when applied again.
  settings.stop_bits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 0;
  uint32_t flags = line_flags::kBinary;
  if ((tio.c_iflag & INPCK) != 0) flags |= line_flags::kParity;
  // CRTSCTS cannot tell which direction was asked for, so CTS flow alone reads back with RTS
  // handshake as well.
  if ((tio.c_cflag & CRTSCTS) != 0) {
    flags |=
        line_flags::kOutxCtsFlow | (line_flags::kControlHandshake << line_flags::kRtsControlShift);
  }
  if ((tio.c_iflag & IXON) != 0) flags |= line_flags::kOutX;
  if ((tio.c_iflag & IXOFF) != 0) flags |= line_flags::kInX;
  settings.flags = flags;
  settings.xon_char = static_cast<char>(tio.c_cc[VSTART]);
  settings.xoff_char = static_cast<char>(tio.c_cc[VSTOP]);
  return settings;
}

ModemLines modem_lines_for(const LineSettings &settings) {
  const uint32_t dtr_mode =
      (settings.flags & line_flags::kDtrControlMask) >> line_flags::kDtrControlShift;
  const uint32_t rts_mode = rts_mode_of(settings);
  ModemLines lines;
  // termios_settings has no bit for DTR handshake, so that mode just holds the line up.
  lines.raise_dtr =
      dtr_mode == line_flags::kControlEnable || dtr_mode == line_flags::kControlHandshake;
  lines.drive_rts = rts_mode != line_flags::kControlHandshake;
  // Any driven mode other than enable lowers RTS.
  lines.raise_rts = rts_mode == line_flags::kControlEnable;
  return lines;
}

bool same_but_framing(const termios &wanted, const termios &now) {
  // A wanted CS7 with PARENB matches a read-back CS8 without parity, but a difference in CSTOPB or
  // CRTSCTS still fails.
  const tcflag_t framing = CSIZE | kParityBits;
  return now.c_iflag == wanted.c_iflag && now.c_oflag == wanted.c_oflag &&
         now.c_lflag == wanted.c_lflag && (now.c_cflag & ~framing) == (wanted.c_cflag & ~framing) &&
         cfgetospeed(&now) == cfgetospeed(&wanted) && now.c_cc[VMIN] == wanted.c_cc[VMIN] &&
         now.c_cc[VTIME] == wanted.c_cc[VTIME];
}

}  // namespace platform
}  // namespace pdvkit
