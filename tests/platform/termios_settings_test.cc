// Line settings to termios and back, on termios records alone: no tty is opened.
#include "platform/posix/termios_settings.h"

#include <string.h>

#include <gtest/gtest.h>

namespace {

namespace platform = pdvkit::platform;
namespace line_flags = pdvkit::line_flags;
using pdvkit::LineSettings;

// What a tty reports before anyone set it: cooked mode, echo, 9600 baud.
termios cooked_tty() {
  termios tio;
  // Control characters not set below must have a known value, since same_record compares the whole
  // array.
  memset(&tio, 0, sizeof tio);
  // These input, output and local flags are ones a raw line must not have. Starting with them set
  // makes the tests prove that they are cleared, which an all-zero record could not show.
  tio.c_iflag = ICRNL | IXON | BRKINT | IGNPAR | ISTRIP;
  tio.c_oflag = OPOST | ONLCR;
  tio.c_lflag = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
  tio.c_cflag = CS8 | CREAD | HUPCL;
  // Both timing values differ from zero, so RawModeWithReadsThatReturnAtOnce can see them reset.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 5;
  tio.c_cc[VSTART] = 0x11;
  tio.c_cc[VSTOP] = 0x13;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  return tio;
}

LineSettings settings_for(uint32_t baud, uint8_t data_bits, uint8_t parity, uint8_t stop_bits,
                          uint32_t flags = line_flags::kBinary) {
  LineSettings settings;
  // Leaves the XON and XOFF characters at zero, which the translation takes as not given and so
  // keeps the tty's own.
  memset(&settings, 0, sizeof settings);
  settings.length = sizeof settings;
  settings.baud_rate = baud;
  settings.byte_size = data_bits;
  settings.parity = parity;
  settings.stop_bits = stop_bits;
  settings.flags = flags;
  return settings;
}

bool same_record(const termios &a, const termios &b) {
  // Compared field by field because the record may hold padding, whose bytes need not match in
  // equal settings.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Masking with the whole of CSIZE and every parity bit shows bits left over from the old framing
// as well as missing ones.
constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

TEST(ApplyLineSettings, FramingAndSpeed) {
  const struct {
    uint32_t baud;
    // The rows fix the codes. Parity 0 is none, 1 odd, 2 even, 3 mark and 4 space; stop bits 0 is
    // one, 1 is one and a half and 2 is two. The codes are not counts: stop bits 1 sets CSTOPB,
    // while 0 does not.
    uint8_t data_bits, parity, stop_bits;
    speed_t speed;
    tcflag_t framing;
  } rows[] = {
      {1200, 7, 2, 0, B1200, CS7 | PARENB},  // the pad's line
      {9600, 8, 0, 0, B9600, CS8},
      {50, 8, 1, 2, B50, CS8 | PARENB | PARODD | CSTOPB},
      {115200, 6, 3, 0, B115200, CS6 | PARENB | CMSPAR | PARODD},
      {4000000, 5, 4, 1, B4000000, CS5 | PARENB | CMSPAR | CSTOPB},  // 1.5 stop bits
      {19200, 5, 0, 2, B19200, CS5 | CSTOPB},
  };
  for (const auto &row : rows) {
    // The record starts at CS8 without parity, so the first row has to replace the size with CS7
    // as well as add PARENB.
    termios tio = cooked_tty();
    ASSERT_TRUE(platform::apply_line_settings(
        settings_for(row.baud, row.data_bits, row.parity, row.stop_bits), &tio))
        << row.baud;
    EXPECT_EQ(cfgetospeed(&tio), row.speed) << row.baud;
    EXPECT_EQ(cfgetispeed(&tio), row.speed) << row.baud;
    EXPECT_EQ(tio.c_cflag & kFraming, row.framing) << row.baud;
    // CLOCAL was not set in cooked_tty, so it must come from the translation. It makes the tty
    // ignore the carrier line.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD)) << row.baud;
  }
}

TEST(ApplyLineSettings, RefusesWhatTermiosCannotCarryAndLeavesTheRecord) {
  const struct {
    const char *why;
    uint32_t baud;
    // One and a half stop bits is refused with 8 data bits here but accepted with 5 in
    // FramingAndSpeed, so the two fields have to be judged together.
    uint8_t data_bits, parity, stop_bits;
  } rows[] = {
      {"speed not in the table", 12345, 8, 0, 0},
      {"speed 0", 0, 8, 0, 0},
      {"9 data bits", 1200, 9, 0, 0},
      {"4 data bits", 1200, 4, 0, 0},
      {"parity 5", 1200, 8, 5, 0},
      {"stop bits 3", 1200, 8, 0, 3},
      {"1.5 stop bits with 8 data bits", 1200, 8, 0, 1},
  };
  for (const auto &row : rows) {
    termios tio = cooked_tty();
    const termios before = tio;
    EXPECT_FALSE(platform::apply_line_settings(
        settings_for(row.baud, row.data_bits, row.parity, row.stop_bits), &tio))
        << row.why;
    // A refusal must leave no half-made change, whichever field caused it, so a caller can go on
    // using the record.
    EXPECT_TRUE(same_record(tio, before)) << row.why;
  }
}

TEST(ApplyLineSettings, RawModeWithReadsThatReturnAtOnce) {
  termios tio = cooked_tty();
  tio.c_oflag |= ONLCR;
  ASSERT_TRUE(platform::apply_line_settings(settings_for(1200, 7, 2, 0), &tio));
  EXPECT_EQ(tio.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                           IXOFF | IXANY | INPCK | IGNPAR),
            0u);
  // ONLCR is not checked, because it has no effect once OPOST is off.
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(tio.c_cflag & HUPCL, tcflag_t(HUPCL));  // what the translation does not own stays
  // With both values zero a read returns at once with whatever has arrived, or with nothing. Any
  // waiting has to be done elsewhere.
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
  EXPECT_EQ(tio.c_cc[VSTART], 0x11);  // no XON/XOFF characters given: the tty's stay
  EXPECT_EQ(tio.c_cc[VSTOP], 0x13);
}

TEST(ApplyLineSettings, FlowControlAndParityChecking) {
  // RTS control is a field of several bits, not a single flag. Mode 2 is the handshake and sets
  // CRTSCTS; mode 1 only raises the line and leaves CRTSCTS clear.
  const uint32_t rts_handshake = 2u << line_flags::kRtsControlShift;
  const struct {
    const char *what;
    uint32_t flags;
    uint8_t parity;
    tcflag_t iflag;  // of INPCK, IXON, IXOFF
    tcflag_t cflag;  // of CRTSCTS
  } rows[] = {
      {"none", line_flags::kBinary, 2, 0, 0},
      {"parity checked", line_flags::kParity, 2, INPCK, 0},
      {"parity flag without parity", line_flags::kParity, 0, 0, 0},
      {"CTS output flow", line_flags::kOutxCtsFlow, 0, 0, CRTSCTS},
      {"RTS handshake", rts_handshake, 0, 0, CRTSCTS},
      {"RTS on", 1u << line_flags::kRtsControlShift, 0, 0, 0},
      {"DSR flow and DTR handshake: no termios bit",
       line_flags::kOutxDsrFlow | (2u << line_flags::kDtrControlShift), 0, 0, 0},
      {"XON/XOFF output", line_flags::kOutX, 0, IXON, 0},
      {"XON/XOFF input", line_flags::kInX, 0, IXOFF, 0},
      {"everything",
       line_flags::kParity | line_flags::kOutxCtsFlow | line_flags::kOutX | line_flags::kInX, 1,
       INPCK | IXON | IXOFF, CRTSCTS},
  };
  for (const auto &row : rows) {
    termios tio = cooked_tty();
    ASSERT_TRUE(
        platform::apply_line_settings(settings_for(9600, 8, row.parity, 0, row.flags), &tio))
        << row.what;
    // cooked_tty has IXON set, so rows expecting 0 also show that old flow control is removed. The
    // parity flag gives INPCK only when a parity is chosen too.
    EXPECT_EQ(tio.c_iflag & (INPCK | IXON | IXOFF), row.iflag) << row.what;
    EXPECT_EQ(tio.c_cflag & CRTSCTS, row.cflag) << row.what;
  }
}

TEST(ApplyLineSettings, XonAndXoffCharacters) {
  termios tio = cooked_tty();
  LineSettings settings = settings_for(9600, 8, 0, 0, line_flags::kOutX);
  // Characters other than zero replace the tty's 0x11 and 0x13, unlike in the raw mode test, where
  // none were given.
  settings.xon_char = 'Q';
  settings.xoff_char = 'S';
  ASSERT_TRUE(platform::apply_line_settings(settings, &tio));
  EXPECT_EQ(tio.c_cc[VSTART], 'Q');
  EXPECT_EQ(tio.c_cc[VSTOP], 'S');
}

TEST(LineSettingsFromTermios, ReadsBackWhatTermiosHolds) {
  const struct {
    uint32_t baud;
    uint8_t data_bits, parity, stop_bits;
    // Written as they read back. CRTSCTS stands for both directions, so it returns as CTS output
    // flow together with RTS mode 2, even if only one had been asked for. In the same way CSTOPB
    // returns as code 2, so one and a half stop bits would not survive the round trip.
    uint32_t flags;
  } rows[] = {
      {1200, 7, 2, 0, line_flags::kBinary},
      {9600, 8, 0, 2, line_flags::kBinary | line_flags::kOutX | line_flags::kInX},
      {115200, 6, 1, 0, line_flags::kBinary | line_flags::kParity},
      {300, 5, 3, 2, line_flags::kBinary},
      {57600, 8, 4, 0,
       line_flags::kBinary | line_flags::kOutxCtsFlow | (2u << line_flags::kRtsControlShift)},
  };
  for (const auto &row : rows) {
    termios tio = cooked_tty();
    ASSERT_TRUE(platform::apply_line_settings(
        settings_for(row.baud, row.data_bits, row.parity, row.stop_bits, row.flags), &tio));
    const LineSettings back = platform::line_settings_from_termios(tio);
    EXPECT_EQ(back.length, sizeof(LineSettings)) << row.baud;
    EXPECT_EQ(back.baud_rate, row.baud) << row.baud;
    EXPECT_EQ(back.byte_size, row.data_bits) << row.baud;
    EXPECT_EQ(back.parity, row.parity) << row.baud;
    EXPECT_EQ(back.stop_bits, row.stop_bits) << row.baud;
    EXPECT_EQ(back.flags, row.flags) << row.baud;
    // No characters were given in the settings, so these are the ones cooked_tty put there.
    EXPECT_EQ(back.xon_char, 0x11) << row.baud;
    EXPECT_EQ(back.xoff_char, 0x13) << row.baud;
  }
}

TEST(LineSettingsFromTermios, ASpeedOutsideTheTableReadsAsZero) {
  termios tio = cooked_tty();
  // B0 is the termios code for hanging up, not a line rate. The 0 it reads as is refused by
  // apply_line_settings, so such a record cannot be written back unchanged.
  cfsetospeed(&tio, B0);
  EXPECT_EQ(platform::line_settings_from_termios(tio).baud_rate, 0u);
}

TEST(ModemLinesFor, DtrAndRtsFollowTheirModes) {
  const struct {
    // Modes 1 and 2 raise DTR, while 0 and 3 leave it low. RTS differs at mode 2, the handshake,
    // where the line is not driven by hand at all.
    uint32_t dtr_mode, rts_mode;
    // raise_rts has a meaning only when drive_rts is true; with {2, 2} both are false, which does
    // not mean that RTS is to be pulled low.
    bool raise_dtr, drive_rts, raise_rts;
  } rows[] = {
      {0, 0, false, true, false}, {1, 1, true, true, true},  {2, 2, true, false, false},
      {3, 3, false, true, false}, {0, 1, false, true, true}, {1, 0, true, true, false},
  };
  for (const auto &row : rows) {
    LineSettings settings = settings_for(1200, 7, 2, 0,
                                         (row.dtr_mode << line_flags::kDtrControlShift) |
                                             (row.rts_mode << line_flags::kRtsControlShift));
    const platform::ModemLines lines = platform::modem_lines_for(settings);
    EXPECT_EQ(lines.raise_dtr, row.raise_dtr) << row.dtr_mode << "/" << row.rts_mode;
    EXPECT_EQ(lines.drive_rts, row.drive_rts) << row.dtr_mode << "/" << row.rts_mode;
    EXPECT_EQ(lines.raise_rts, row.raise_rts) << row.dtr_mode << "/" << row.rts_mode;
  }
}

TEST(SameButFraming, OnlyDataBitsAndParityMayDiffer) {
  termios wanted = cooked_tty();
  ASSERT_TRUE(platform::apply_line_settings(settings_for(1200, 7, 2, 0), &wanted));
  // A pty keeps 8 data bits and no parity.
  termios pty = wanted;
  // Turns CS7 with PARENB into plain CS8 and leaves the rest alone, so the two records differ in
  // just the bits that are allowed to.
  pty.c_cflag = (pty.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR)) | CS8;
  EXPECT_TRUE(platform::same_but_framing(wanted, pty));

  const struct {
    const char *what;
    // Each function spoils one setting. Stop bits are among them: although part of the framing,
    // they must match.
    void (*change)(termios &tio);
  } rows[] = {
      {"stop bits", [](termios &t) { t.c_cflag |= CSTOPB; }},
      {"speed", [](termios &t) { cfsetospeed(&t, B9600); }},
      {"echo", [](termios &t) { t.c_lflag |= ECHO; }},
      {"input flags", [](termios &t) { t.c_iflag |= ICRNL; }},
      {"output flags", [](termios &t) { t.c_oflag |= OPOST; }},
      {"VMIN", [](termios &t) { t.c_cc[VMIN] = 1; }},
      {"VTIME", [](termios &t) { t.c_cc[VTIME] = 1; }},
  };
  for (const auto &row : rows) {
    // A fresh copy of a record that was just accepted, so a refusal can come only from the one
    // change made next.
    termios now = pty;
    row.change(now);
    EXPECT_FALSE(platform::same_but_framing(wanted, now)) << row.what;
  }
}

}  // namespace
