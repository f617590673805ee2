// The COM port as a SerialDevice: a synchronous (not overlapped) handle from CreateFileA and the
// communications calls on it.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "platform/device_open.h"
#include "platform/network_line.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {
namespace {

// LineSettings is the device-control record itself, so it is handed over by copying.
static_assert(sizeof(LineSettings) == sizeof(DCB), "LineSettings has the DCB's size");
static_assert(offsetof(LineSettings, baud_rate) == offsetof(DCB, BaudRate), "BaudRate");
static_assert(offsetof(LineSettings, reserved) == offsetof(DCB, wReserved), "wReserved");
static_assert(offsetof(LineSettings, xon_limit) == offsetof(DCB, XonLim), "XonLim");
static_assert(offsetof(LineSettings, xoff_limit) == offsetof(DCB, XoffLim), "XoffLim");
static_assert(offsetof(LineSettings, byte_size) == offsetof(DCB, ByteSize), "ByteSize");
static_assert(offsetof(LineSettings, parity) == offsetof(DCB, Parity), "Parity");
static_assert(offsetof(LineSettings, stop_bits) == offsetof(DCB, StopBits), "StopBits");
static_assert(offsetof(LineSettings, xon_char) == offsetof(DCB, XonChar), "XonChar");
static_assert(offsetof(LineSettings, event_char) == offsetof(DCB, EvtChar), "EvtChar");
static_assert(offsetof(LineSettings, reserved1) == offsetof(DCB, wReserved1), "wReserved1");

static_assert(kEvRxChar == EV_RXCHAR, "EV_RXCHAR");
static_assert(kPurgeTxClear == PURGE_TXCLEAR && kPurgeRxClear == PURGE_RXCLEAR, "PURGE_*");
static_assert(kModemCtsOn == MS_CTS_ON && kModemDsrOn == MS_DSR_ON, "MS_*");
static_assert(kModemRingOn == MS_RING_ON && kModemRlsdOn == MS_RLSD_ON, "MS_*");

}  // namespace

// The errors with which a COM handle's I/O fails once its device has gone (a USB adapter
// unplugged): drivers differ in which one they give. ERROR_OPERATION_ABORTED is not among them:
// it follows a parity or framing error while the device aborts on errors, and the line lives on.
bool is_removal_error(uint32_t error) {
  constexpr uint32_t kErrorNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE, absent from mingw's headers
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case kErrorNoSuchDevice:
    case ERROR_DEVICE_REMOVED:
      return true;
    default:
      return false;
  }
}

namespace {

class CommDevice final : public SerialDevice {
 public:
  explicit CommDevice(HANDLE handle) : handle_(handle) {}
  ~CommDevice() override { ::CloseHandle(handle_); }

  bool get_state(LineSettings &settings) override {
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle_, &dcb)) return false;
    memcpy(&settings, &dcb, sizeof dcb);
    return true;
  }

  bool set_state(const LineSettings &settings) override {
    DCB dcb;
    memcpy(&dcb, &settings, sizeof dcb);
    return ::SetCommState(handle_, &dcb) != FALSE;
  }

  bool set_event_mask(uint32_t mask) override { return ::SetCommMask(handle_, mask) != FALSE; }

  bool set_timeouts(const CommTimeouts &timeouts) override {
    COMMTIMEOUTS record;
    record.ReadIntervalTimeout = timeouts.read_interval;
    record.ReadTotalTimeoutMultiplier = timeouts.read_total_multiplier;
    record.ReadTotalTimeoutConstant = timeouts.read_total_constant;
    record.WriteTotalTimeoutMultiplier = timeouts.write_total_multiplier;
    record.WriteTotalTimeoutConstant = timeouts.write_total_constant;
    return ::SetCommTimeouts(handle_, &record) != FALSE;
  }

  bool set_queue_sizes(uint32_t input, uint32_t output) override {
    return ::SetupComm(handle_, input, output) != FALSE;
  }

  bool read(uint8_t *buffer, uint32_t capacity, uint32_t *count) override {
    DWORD got = 0;
    BOOL ok = ::ReadFile(handle_, buffer, capacity, &got, nullptr);
    *count = got;
    if (ok && got > 0) ::InterlockedExchange(&gone_, 0);
    return ok != FALSE || note_failure();
  }

  bool write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    DWORD put = 0;
    BOOL ok = ::WriteFile(handle_, buffer, length, &put, nullptr);
    *written = put;
    return ok != FALSE || note_failure();
  }

  bool wait_comm_event(uint32_t *events) override {
    DWORD mask = 0;
    BOOL ok = ::WaitCommEvent(handle_, &mask, nullptr);
    *events = mask;
    return ok != FALSE || note_failure();
  }

  // ClearCommError reports the output queue and clears a line error as well, which is harmless:
  // nothing else reads those errors.
  bool output_queued(uint32_t *count) override {
    *count = 0;
    DWORD errors = 0;
    COMSTAT status;
    memset(&status, 0, sizeof status);
    if (!::ClearCommError(handle_, &errors, &status)) return note_failure();
    *count = status.cbOutQue;
    return true;
  }

  bool has_vanished() override { return ::InterlockedCompareExchange(&gone_, 0, 0) != 0; }

  // A read of a device that has gone does not always fail: behind Wine's COM port, a pty whose
  // far side has hung up reads 0 bytes for ever, as a quiet line does. The status query fails
  // on such a device (ERROR_NOT_READY), as it does on an unplugged adapter.
  bool confirm_present() override {
    DWORD errors = 0;
    COMSTAT status;
    memset(&status, 0, sizeof status);
    if (!::ClearCommError(handle_, &errors, &status)) note_failure();
    return !has_vanished();
  }

  bool purge(uint32_t flags) override { return ::PurgeComm(handle_, flags) != FALSE; }

  bool escape(uint32_t code) override { return ::EscapeCommFunction(handle_, code) != FALSE; }

  bool get_modem_status(uint32_t *status) override {
    DWORD bits = 0;
    BOOL ok = ::GetCommModemStatus(handle_, &bits);
    *status = ok ? bits : 0;
    return ok != FALSE;
  }

  // The handle is synchronous, and the system serialises I/O on such a handle: a reader blocked
  // in WaitCommEvent would hold up every write until a character came in, so the read loop polls.
  void wait_before_read() override { ::Sleep(kReaderPeriodMs); }

  // An empty event mask makes a pending WaitCommEvent return (the comm-event loop); the read loop
  // wakes by itself within one poll.
  void wake_reader() override { ::SetCommMask(handle_, 0); }

  // The read loop looks at it after each poll, so the caller is woken within one reader period.
  void wake_caller() override { ::InterlockedExchange(&caller_wake_, 1); }
  bool take_caller_wake() override { return ::InterlockedExchange(&caller_wake_, 0) != 0; }

 private:
  // Always false, so that callers see the failure. A removal error marks the device gone; after
  // an aborted read (a parity or framing error while the device aborts on errors) the error is
  // cleared so that reads go on.
  bool note_failure() {
    const DWORD error = ::GetLastError();
    if (is_removal_error(error)) {
      ::InterlockedExchange(&gone_, 1);
    } else if (error == ERROR_OPERATION_ABORTED) {
      DWORD errors = 0;
      ::ClearCommError(handle_, &errors, nullptr);
    }
    ::SetLastError(error);
    return false;
  }

  HANDLE handle_;
  // Set by the reader's and the caller's threads alike.
  volatile LONG gone_ = 0;
  volatile LONG caller_wake_ = 0;
};

}  // namespace

namespace {

// Opens `name` (as CreateFileA takes it) exclusively; null, with the failure recorded, when it
// cannot be.
SerialDevice *open_comm(const char *name) {
  // Read and write, exclusive, existing device only, synchronous.
  HANDLE handle =
      ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    record_comm_open_failure(name, error);
    ::SetLastError(error);  // the caller may look at it; the record must not change it
    return nullptr;
  }
  SerialDevice *device = new (std::nothrow) CommDevice(handle);
  if (device == nullptr) {
    ::CloseHandle(handle);
    record_comm_open_failure(name, ERROR_NOT_ENOUGH_MEMORY);
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return device;
}

}  // namespace

SerialDevice *open_system_serial_device(uint8_t port) {
  // PDVKIT_COM<n> may name a pad behind a device server.
  char network[kDeviceNameSize];
  if (network_port_name(port, network, sizeof network)) return open_network_device(network);
  char name[16];
  if (!com_device_name(port, name, sizeof name)) {
    record_open_failure(OpenReason::kBadArgument, 0, nullptr);
    return nullptr;
  }
  return open_comm(name);
}

SerialDevice *open_named_serial_device(const char *name) {
  char system[kDeviceNameSize];
  return open_comm(resolve_device_name(name, system, sizeof system) ? system : name);
}

}  // namespace platform
}  // namespace pdvkit
