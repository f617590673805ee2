// What the Win32 backend relies on from the system and cannot be seen from Linux: the packed flag
// word of the device-control record, the thread start across calling conventions, and how a COM
// port without a device fails.
#include <string.h>

#include <gtest/gtest.h>

#include "platform/device_open.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {
namespace {

TEST(LineSettings, FlagWordHasTheDcbBitFields) {
  struct Row {
    const char *field;
    void (*set)(DCB &dcb);
    uint32_t flags;
  };
  const Row rows[] = {
      {"fBinary", [](DCB &d) { d.fBinary = 1; }, line_flags::kBinary},
      {"fParity", [](DCB &d) { d.fParity = 1; }, line_flags::kParity},
      {"fOutxCtsFlow", [](DCB &d) { d.fOutxCtsFlow = 1; }, line_flags::kOutxCtsFlow},
      {"fOutxDsrFlow", [](DCB &d) { d.fOutxDsrFlow = 1; }, line_flags::kOutxDsrFlow},
      {"fDtrControl=2", [](DCB &d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; },
       2u << line_flags::kDtrControlShift},
      {"fDsrSensitivity", [](DCB &d) { d.fDsrSensitivity = 1; }, line_flags::kDsrSensitivity},
      {"fTXContinueOnXoff", [](DCB &d) { d.fTXContinueOnXoff = 1; }, line_flags::kTxContinueOnXoff},
      {"fOutX", [](DCB &d) { d.fOutX = 1; }, line_flags::kOutX},
      {"fInX", [](DCB &d) { d.fInX = 1; }, line_flags::kInX},
      {"fErrorChar", [](DCB &d) { d.fErrorChar = 1; }, line_flags::kErrorChar},
      {"fNull", [](DCB &d) { d.fNull = 1; }, line_flags::kNull},
      {"fRtsControl=3", [](DCB &d) { d.fRtsControl = RTS_CONTROL_TOGGLE; },
       3u << line_flags::kRtsControlShift},
      {"fAbortOnError", [](DCB &d) { d.fAbortOnError = 1; }, line_flags::kAbortOnError},
  };
  for (const Row &row : rows) {
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    row.set(dcb);
    LineSettings settings;
    memcpy(&settings, &dcb, sizeof settings);
    EXPECT_EQ(settings.flags, row.flags) << row.field;
  }
  // The flags that Open clears (no flow control, DTR and RTS held off) are exactly 0x337C.
  DCB all;
  memset(&all, 0, sizeof all);
  all.fOutxCtsFlow = 1;
  all.fOutxDsrFlow = 1;
  all.fDtrControl = 3;
  all.fDsrSensitivity = 1;
  all.fOutX = 1;
  all.fInX = 1;
  all.fRtsControl = 3;
  LineSettings cleared;
  memcpy(&cleared, &all, sizeof cleared);
  EXPECT_EQ(cleared.flags, 0x337Cu);
}

uint32_t ReportArgument(void *argument) {
  *static_cast<int *>(argument) += 1;
  return 0xC0FFEEu;
}

TEST(Threads, RoutineGetsItsArgumentAndItsResultIsTheExitCode) {
  int value = 41;
  uint32_t id = 0;
  ThreadHandle thread = start_thread(ReportArgument, &value, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  ASSERT_EQ(::WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 0xC0FFEEu);
  EXPECT_EQ(value, 42);
  join_thread(thread);  // already ended: returns at once and releases the handle
}

TEST(CommDevice, PortWithoutDeviceFailsWithTheSystemsError) {
  ::SetLastError(0);
  EXPECT_EQ(open_system_serial_device(213), nullptr);
  DWORD error = ::GetLastError();
  EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
  const pdvkit::platform::OpenOutcome &outcome = pdvkit::platform::last_open_outcome();
  EXPECT_EQ(outcome.reason, pdvkit::platform::OpenReason::kNotFound);
  EXPECT_EQ(outcome.system_error, error);
}

// What CreateFileA's errors on a COM port and on another name mean for the open.
TEST(CommDevice, OpenErrorsHaveTheirReasons) {
  const struct {
    const char *name;
    uint32_t error;
    pdvkit::platform::OpenReason reason;
    const char *message;
  } rows[] = {
      {"\\\\.\\COM7", ERROR_ACCESS_DENIED, pdvkit::platform::OpenReason::kBusy,
       "cannot open \\\\.\\COM7: in use by another program or by this one (ERROR_ACCESS_DENIED "
       "(5)): "
       "another program, or this one, has it open"},
      {"\\\\.\\com12", ERROR_SHARING_VIOLATION, pdvkit::platform::OpenReason::kBusy, nullptr},
      {"\\\\.\\Pad", ERROR_ACCESS_DENIED, pdvkit::platform::OpenReason::kAccessDenied,
       "cannot open \\\\.\\Pad: permission denied (ERROR_ACCESS_DENIED (5))"},
      {"C:\\pad.txt", ERROR_SHARING_VIOLATION, pdvkit::platform::OpenReason::kBusy, nullptr},
      {"\\\\.\\COM3", ERROR_FILE_NOT_FOUND, pdvkit::platform::OpenReason::kNotFound, nullptr},
      {"\\\\.\\COM3", ERROR_PATH_NOT_FOUND, pdvkit::platform::OpenReason::kNotFound, nullptr},
      {"\\\\.\\COM3", ERROR_INVALID_NAME, pdvkit::platform::OpenReason::kBadArgument, nullptr},
      {"\\\\.\\COM3", ERROR_NOT_ENOUGH_MEMORY, pdvkit::platform::OpenReason::kNoResources, nullptr},
      {"\\\\.\\COM3", ERROR_GEN_FAILURE, pdvkit::platform::OpenReason::kOther,
       "cannot open \\\\.\\COM3: the system refused it (ERROR_GEN_FAILURE (31))"},
      {"\\\\.\\COM3", 9999, pdvkit::platform::OpenReason::kOther,
       "cannot open \\\\.\\COM3: the system refused it (error 9999)"},
  };
  for (const auto &row : rows) {
    pdvkit::platform::NamedDeviceScope named(row.name);
    pdvkit::platform::record_comm_open_failure(row.name, row.error);
    const pdvkit::platform::OpenOutcome &outcome = pdvkit::platform::last_open_outcome();
    EXPECT_EQ(outcome.reason, row.reason) << row.name << " " << row.error;
    EXPECT_EQ(outcome.system_error, row.error) << row.name;
    if (row.message != nullptr) {
      EXPECT_STREQ(outcome.message, row.message) << row.name;
    }
  }
}

TEST(Version, NtFamilyUnderThisSystem) {
  // Wine, like every Windows since NT, reports the NT family: bit 31 clear.
  EXPECT_EQ(system_version_word() & 0x80000000u, 0u);
  EXPECT_EQ(system_version_word(), ::GetVersion());
}

// An unplugged adapter's handle fails its I/O with one of these, depending on the driver; a
// parity or framing error while the device aborts on errors (ERROR_OPERATION_ABORTED) and a
// time-out are no departure.
TEST(CommDevice, RemovalErrorsAreTheDeviceGoingAway) {
  struct Row {
    uint32_t error;
    bool removal;
  } rows[] = {
      {ERROR_ACCESS_DENIED, true},
      {ERROR_BAD_COMMAND, true},
      {ERROR_DEVICE_REMOVED, true},
      {ERROR_DEVICE_NOT_CONNECTED, true},
      {ERROR_GEN_FAILURE, true},
      {ERROR_NOT_READY, true},
      {433, true},  // ERROR_NO_SUCH_DEVICE
      {ERROR_OPERATION_ABORTED, false},
      {ERROR_SEM_TIMEOUT, false},
      {ERROR_IO_PENDING, false},
      {ERROR_SUCCESS, false},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(is_removal_error(row.error), row.removal) << "error " << row.error;
  }
}

}  // namespace
}  // namespace platform
}  // namespace pdvkit
