// errno of a failed tty open to the open's reason and message, for the errors a test cannot
// make happen on demand (a legacy port without a UART, too many open files).
#include "platform/posix/open_errors.h"

#include <errno.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/device_open.h"

namespace {

using pdvkit::platform::OpenReason;
using pdvkit::platform::TtyOpenStep;

// Checks how a failed open is turned into a reason, an error number and a message, and how COM
// names are parsed. The first two tests pass a step and an errno to record_tty_open_failure and
// read the result back through last_open_outcome, so errors that are hard to provoke need no real
// device. The last calls parse_com_name directly and depends on no recorded outcome.
TEST(TtyOpenErrors, EachErrnoHasItsReason) {
  const struct {
    // The step matters as well as the errno: EINVAL at kTerminal means the node is not a serial
    // port.
    TtyOpenStep step;
    int error;
    OpenReason reason;
    // Differs from error in two rows: EWOULDBLOCK from the lock is reported as EBUSY, and EINVAL
    // from the terminal step as ENOTTY.
    uint32_t reported;
    // Null where only the reason and the number are checked, not the wording.
    const char *message;
  } rows[] = {
      {TtyOpenStep::kOpen, EIO, OpenReason::kNotFound, EIO,
       "cannot open /dev/ttyS3: no such device (EIO): nothing answers behind this node (a "
       "legacy serial port without a UART, or a device that has gone)"},
      {TtyOpenStep::kOpen, ENXIO, OpenReason::kNotFound, ENXIO,
       "cannot open /dev/ttyS3: no such device (ENXIO): the node has no device behind it: is "
       "the pad plugged in?"},
      {TtyOpenStep::kOpen, ENODEV, OpenReason::kNotFound, ENODEV, nullptr},
      {TtyOpenStep::kOpen, ENOTDIR, OpenReason::kNotFound, ENOTDIR, nullptr},
      {TtyOpenStep::kOpen, EPERM, OpenReason::kAccessDenied, EPERM, nullptr},
      {TtyOpenStep::kOpen, EACCES, OpenReason::kAccessDenied, EACCES, nullptr},
      {TtyOpenStep::kOpen, EBUSY, OpenReason::kBusy, EBUSY,
       "cannot open /dev/ttyS3: in use by another program or by this one (EBUSY): another "
       "program holds it in exclusive mode (TIOCEXCL); programs that open it without locking it "
       "are not seen"},
      {TtyOpenStep::kLock, EWOULDBLOCK, OpenReason::kBusy, EBUSY, nullptr},
      {TtyOpenStep::kOpen, EISDIR, OpenReason::kNotSerial, EISDIR, nullptr},
      {TtyOpenStep::kTerminal, EINVAL, OpenReason::kNotSerial, ENOTTY, nullptr},
      {TtyOpenStep::kOpen, ENAMETOOLONG, OpenReason::kBadArgument, ENAMETOOLONG, nullptr},
      {TtyOpenStep::kOpen, EMFILE, OpenReason::kNoResources, EMFILE, nullptr},
      {TtyOpenStep::kOpen, ENFILE, OpenReason::kNoResources, ENFILE, nullptr},
      {TtyOpenStep::kOther, ENOMEM, OpenReason::kNoResources, ENOMEM, nullptr},
      {TtyOpenStep::kOpen, EROFS, OpenReason::kOther, EROFS,
       "cannot open /dev/ttyS3: the system refused it (EROFS)"},
      {TtyOpenStep::kOpen, 200, OpenReason::kOther, 200,
       "cannot open /dev/ttyS3: the system refused it (errno 200)"},
  };
  for (const auto &row : rows) {
    pdvkit::platform::NamedDeviceScope named("/dev/ttyS3");
    pdvkit::platform::record_tty_open_failure("/dev/ttyS3", row.step, row.error);
    // Read before the next round records another failure, as this is a reference to the last
    // outcome and not a copy.
    const pdvkit::platform::OpenOutcome &outcome = pdvkit::platform::last_open_outcome();
    EXPECT_EQ(outcome.reason, row.reason) << row.error;
    EXPECT_EQ(outcome.system_error, row.reported) << row.error;
    if (row.message != nullptr) {
      EXPECT_STREQ(outcome.message, row.message) << row.error;
    }
  }
}

// Names reach the message as one line of UTF-8, whatever bytes they carry.
TEST(TtyOpenErrors, TheMessageIsOneLineOfUtf8) {
  // Each byte that cannot stay becomes one '?', so the three-byte surrogate gives three. The
  // newline is valid UTF-8 but is replaced too, since it would split the message.
  const struct {
    const char *name;
    const char *shown;
  } rows[] = {
      {"/dev/tty\nUSB0", "/dev/tty?USB0"}, {"/dev/caf\xc3\xa9", "/dev/caf\xc3\xa9"},  // UTF-8 stays
      {"/dev/caf\xe9", "/dev/caf?"},      // Latin-1 does not
      {"/dev/x\xc3", "/dev/x?"},          // a sequence cut short
      {"/dev/\xed\xa0\x80", "/dev/???"},  // a surrogate
  };
  for (const auto &row : rows) {
    pdvkit::platform::NamedDeviceScope named(row.name);
    // EROFS gives a message with no hint after it, so the expected text is just the name between
    // two fixed parts.
    pdvkit::platform::record_tty_open_failure(row.name, TtyOpenStep::kOpen, EROFS);
    EXPECT_EQ(std::string(pdvkit::platform::last_open_outcome().message),
              std::string("cannot open ") + row.shown + ": the system refused it (EROFS)")
        << row.shown;
  }
}

// Case and leading zeros do not count, and the value must fit 32 bits: 4294967295 is the largest
// accepted, while 4294967296 would wrap to 0 and is refused. Digits are judged by value and not by
// length, so 42 behind many zeros still parses.
TEST(TtyOpenErrors, ComNames) {
  const struct {
    const char *name;
    bool com;
    uint32_t number;
  } rows[] = {
      {"COM1", true, 1},
      {"com7", true, 7},
      {"cOm0042", true, 42},
      {"COM4294967295", true, 4294967295u},
      {"COM4294967296", false, 0},
      {"COM00000000000000000000042", true, 42},
      {"COM99999999999999999999", false, 0},  // past 64 bits too, not wrapped
      {"COM", false, 0},
      {"COM1a", false, 0},
      {"COM-1", false, 0},
      {"/dev/COM1", false, 0},
      {"", false, 0},
      {"CO", false, 0},
  };
  for (const auto &row : rows) {
    uint32_t number = 0;
    EXPECT_EQ(pdvkit::platform::parse_com_name(row.name, &number), row.com) << row.name;
    // The number is compared only after a successful parse; the zeros in the refused rows are
    // fillers.
    if (row.com) {
      EXPECT_EQ(number, row.number) << row.name;
    }
  }
}

}  // namespace
