// The serial port: line set-up, the reader thread that fills the ring buffer, and transfers.
#include <stdio.h>

#include <new>

#include "pdvkit/host.h"
#include "pdvkit/transport.hpp"
#include "platform/device_open.h"
#include "platform/platform.h"
#include "transport/device_decorator.h"

namespace platform = pdvkit::platform;
namespace line_flags = pdvkit::line_flags;

namespace {

// Hardware and software flow control, DTR and RTS modes and DSR sensitivity: the settings Open
// clears so that nothing holds the line up and DTR and RTS stay off.
constexpr uint32_t kFlowControlFlags = line_flags::kOutxCtsFlow | line_flags::kOutxDsrFlow |
                                       line_flags::kDtrControlMask | line_flags::kDsrSensitivity |
                                       line_flags::kOutX | line_flags::kInX |
                                       line_flags::kRtsControlMask;
static_assert(kFlowControlFlags == 0x337C, "flow-control bits of the flag word");

// The reader's read size: one device read moves at most this much, from a buffer on the
// thread's own stack.
constexpr uint32_t kReadChunk = 2048;

// A device read returns at once with what is queued; a write of n bytes gives up after
// 50 * n + 50 ms.
constexpr platform::CommTimeouts kPortTimeouts = {0xFFFFFFFFu, 0, 0, 50, 50};

// When the wait for a received character fails at once or ends without an event (the device is
// gone, or the wait is refused), the Windows 95/98 loop rests one reader period before it tries
// again instead of spinning.
constexpr uint32_t kFailedWaitBackoffMs = platform::kReaderPeriodMs;

// The reader thread. Linux and the Windows NT family run the read loop (WaitEventWinNT): it waits
// before each device read, on Linux until input is queued, on Windows for one reader period.
// Windows 95/98 runs the comm-event loop (WaitEventWin9x), which blocks in the device's comm-event
// wait.
uint32_t run_reader(void *argument) {
  SerialPort *port = static_cast<SerialPort *>(argument);
  if (IsNT() == 1) {
    port->WaitEventWinNT();
  } else {
    port->WaitEventWin9x();
  }
  return 0;
}

platform::SerialDevice *device_of(void *handle) {
  return static_cast<platform::SerialDevice *>(handle);
}

// One device read into `chunk` (kReadChunk bytes), moved into the ring buffer. A read that finds
// nothing asks the device whether it is still there: some departed devices only read empty.
void move_input(platform::SerialDevice *device, uint8_t *chunk, RingBuffer *ring) {
  uint32_t count = 0;
  if (!device->read(chunk, kReadChunk, &count) || count == 0) {
    device->confirm_present();
    return;
  }
  ring->Write(count, chunk);
}

// When the device has just been seen to go, a caller waiting for input is woken: its Read then
// finds the device gone and returns at once. `reported` keeps it to one wake-up per departure.
void report_departure(platform::SerialDevice *device, RingBuffer *ring, bool *reported) {
  const bool gone = device->has_vanished();
  if (gone && !*reported) ring->Set();
  *reported = gone;
}

// A caller whose command was cancelled is woken through the ring buffer's event. The cancel may
// come from a signal handler, which can only write to the reader's wake-up pipe; the reader sets
// the event for it. The caller's wait looks at why it was woken, so an event set with nothing held
// costs it only another look.
void relay_caller_wake(platform::SerialDevice *device, RingBuffer *ring) {
  if (device->take_caller_wake()) ring->Set();
}

// The escape code that raises (`raise`) or drops a modem line; any other value is passed through
// as an escape code of its own.
uint32_t signal_escape_code(ePortSignal signal, bool raise) {
  switch (signal) {
    case psDTR:
      return raise ? platform::kEscSetDtr : platform::kEscClrDtr;
    case psRTS:
      return raise ? platform::kEscSetRts : platform::kEscClrRts;
    case psBreak:
      return raise ? platform::kEscSetBreak : platform::kEscClrBreak;
  }
  return static_cast<uint32_t>(signal);
}

// Records why the open failed after the device opened, with the system's error of the call that
// failed; returns Open's failure.
int refuse_open(platform::OpenReason reason, const char *detail) {
  platform::record_open_failure(reason, platform::last_system_error(), detail);
  return 0;
}

// "1200 baud, 7E1 refused" for the settings a device did not take.
void line_words(uint32_t baud, uint8_t data_bits, uint8_t parity, uint8_t stop_bits, char *out,
                size_t size) {
  static const char kParity[] = "NOEMS";
  static const char *const kStopBits[] = {"1", "1.5", "2"};
  const char parity_letter = parity < 5 ? kParity[parity] : '?';
  const char *stop = stop_bits < 3 ? kStopBits[stop_bits] : "?";
  snprintf(out, size, "%u baud, %u%c%s refused", static_cast<unsigned>(baud),
           static_cast<unsigned>(data_bits), parity_letter, stop);
}

}  // namespace

SerialPort::SerialPort()
    : hPort(nullptr),
      dcb(),
      threadId(0),
      hThread(nullptr),
      ring(nullptr),
      ownsRing(0),
      ownsPort(1),
      stopReader(0) {}

SerialPort::~SerialPort() {
  Close();
}

SerialPort &SerialPort::operator=(const SerialPort &other) {
  if (this == &other) return *this;
  Close();
  hPort = other.hPort;
  dcb = other.dcb;
  threadId = other.threadId;
  hThread = other.hThread;
  ring = other.ring;
  ownsRing = 0;
  ownsPort = 0;
  return *this;
}

int SerialPort::Open(uint8_t port, uint32_t baud, uint8_t data_bits, uint8_t parity,
                     uint8_t stop_bits, RingBuffer *ring, uint32_t in_queue, uint32_t out_queue) {
  // A second Open would lose the running reader and the open device.
  if (hPort != nullptr || hThread != nullptr || this->ring != nullptr) {
    platform::set_opening_port(port);
    platform::record_open_failure(platform::OpenReason::kOther, 0,
                                  "this SerialPort object is open already");
    return 0;
  }
  ownsPort = 1;

  platform::SerialDevice *device = platform::open_serial_device(port);
  if (device == nullptr) return 0;  // the opener said why
  // From here on the port uses what the decorator gave back, and closes only that.
  device = pdvkit::transport::decorate_device(device, port);
  hPort = device;

  // The system's error is taken at once: the calls that follow would change it.
  platform::clear_system_error();
  if (!device->get_state(dcb)) {
    return refuse_open(platform::OpenReason::kNotSerial, "its line settings cannot be read");
  }
  dcb.baud_rate = baud;
  dcb.byte_size = data_bits;
  dcb.parity = parity;
  dcb.stop_bits = stop_bits;
  dcb.flags &= ~kFlowControlFlags;
  if (!device->set_state(dcb)) {
    char detail[96];
    line_words(baud, data_bits, parity, stop_bits, detail, sizeof detail);
    return refuse_open(platform::OpenReason::kSettingsRefused, detail);
  }
  if (!device->set_event_mask(platform::kEvRxChar)) {
    return refuse_open(platform::OpenReason::kSettingsRefused, "its event mask was refused");
  }
  if (!device->set_timeouts(kPortTimeouts)) {
    return refuse_open(platform::OpenReason::kSettingsRefused, "its time-outs were refused");
  }
  if (!device->set_queue_sizes(in_queue, out_queue)) {
    return refuse_open(platform::OpenReason::kSettingsRefused, "its queue sizes were refused");
  }

  ownsRing = ring == nullptr ? 1 : 0;
  if (ring != nullptr) {
    this->ring = ring;
  } else {
    this->ring = new (std::nothrow) RingBuffer(in_queue, 0);
    if (this->ring == nullptr) {
      platform::record_open_failure(platform::OpenReason::kNoResources, 0, "no ring buffer");
      return 0;
    }
  }

  stopReader.store(0);
  hThread = platform::start_thread(run_reader, this, &threadId);
  if (hThread == nullptr) {
    return refuse_open(platform::OpenReason::kNoResources, "its reader thread did not start");
  }
  threadStarted.Wait(platform::kInfinite);
  if (IsNT() == 0) platform::set_time_critical_priority(hThread);
  platform::record_open_success();
  return 1;
}

void SerialPort::Close() {
  if (ownsPort == 0) {
    // A copy: the device, thread and ring buffer belong to the port it was assigned from.
    hPort = nullptr;
    hThread = nullptr;
    ring = nullptr;
    ownsRing = 0;
    ownsPort = 1;
    return;
  }
  if (hThread != nullptr) {
    // The reader is asked to stop and woken; it leaves its loop between two device reads, never
    // inside the ring buffer's lock.
    stopReader.store(1);
    device_of(hPort)->wake_reader();
    platform::join_thread(hThread);
    hThread = nullptr;
  }
  if (hPort != nullptr) {
    platform::close_serial_device(device_of(hPort));
    hPort = nullptr;
  }
  if (ownsRing != 0 && ring != nullptr) delete ring;
  ring = nullptr;
  ownsRing = 0;
}

int SerialPort::Read(const uint32_t &len, uint8_t *buf, uint32_t timeout) {
  if (ring == nullptr) return 0;
  // Nothing more will come from a device that has gone; the reader sets the ring buffer's event
  // when it sees it go, which ends a wait that began before.
  if (hPort == nullptr || !device_of(hPort)->has_vanished()) ring->Wait(timeout);
  return ring->Read(len, buf);
}

int SerialPort::Write(const uint32_t &len, const uint8_t *buf) {
  const uint32_t length = len;
  if (length == 0) return 1;
  if (hPort == nullptr || buf == nullptr) return 0;
  uint32_t total = 0;
  while (total < length) {
    uint32_t written = 0;
    if (!device_of(hPort)->write(buf + total, length - total, &written) || written == 0) break;
    total += written;
  }
  return total == length ? 1 : 0;
}

void SerialPort::Purge() {
  if (hPort == nullptr) return;
  device_of(hPort)->purge(platform::kPurgeTxClear | platform::kPurgeRxClear);
}

int SerialPort::HwRTSHandshake(uint8_t rts_mode, int cts_flow) {
  if (hPort == nullptr || !device_of(hPort)->get_state(dcb)) return 0;
  dcb.flags &= ~(line_flags::kRtsControlMask | line_flags::kOutxCtsFlow);
  dcb.flags |= (static_cast<uint32_t>(rts_mode) & 3u) << line_flags::kRtsControlShift;
  if ((cts_flow & 1) != 0) dcb.flags |= line_flags::kOutxCtsFlow;
  return device_of(hPort)->set_state(dcb) ? 1 : 0;
}

int SerialPort::HwDTRHandshake(uint8_t dtr_mode, int dsr_flow, int dsr_sensitivity) {
  if (hPort == nullptr || !device_of(hPort)->get_state(dcb)) return 0;
  dcb.flags &=
      ~(line_flags::kDtrControlMask | line_flags::kOutxDsrFlow | line_flags::kDsrSensitivity);
  dcb.flags |= (static_cast<uint32_t>(dtr_mode) & 3u) << line_flags::kDtrControlShift;
  if ((dsr_flow & 1) != 0) dcb.flags |= line_flags::kOutxDsrFlow;
  if ((dsr_sensitivity & 1) != 0) dcb.flags |= line_flags::kDsrSensitivity;
  return device_of(hPort)->set_state(dcb) ? 1 : 0;
}

int SerialPort::SetSignal(ePortSignal signal) {
  if (hPort == nullptr) return 0;
  return device_of(hPort)->escape(signal_escape_code(signal, true)) ? 1 : 0;
}

int SerialPort::ClearSignal(ePortSignal signal) {
  if (hPort == nullptr) return 0;
  return device_of(hPort)->escape(signal_escape_code(signal, false)) ? 1 : 0;
}

int SerialPort::GetModemStatus(uint32_t mask) {
  uint32_t status = 0;
  if (hPort == nullptr || !device_of(hPort)->get_modem_status(&status)) status = 0;
  return static_cast<int>(status & mask);
}

void SerialPort::WaitEventWinNT() {
  platform::SerialDevice *device = device_of(hPort);
  threadStarted.Set();
  uint8_t chunk[kReadChunk];
  bool reported = false;
  while (stopReader.load() == 0) {
    device->wait_before_read();
    if (stopReader.load() != 0) break;
    relay_caller_wake(device, ring);
    move_input(device, chunk, ring);
    report_departure(device, ring, &reported);
  }
}

void SerialPort::WaitEventWin9x() {
  platform::SerialDevice *device = device_of(hPort);
  threadStarted.Set();
  uint8_t chunk[kReadChunk];
  bool reported = false;
  while (stopReader.load() == 0) {
    uint32_t events = 0;
    const bool waited = device->wait_comm_event(&events);
    if (stopReader.load() != 0) break;
    relay_caller_wake(device, ring);
    if (!waited || events == 0) {
      // A wait that failed, or that ended without an event (only Close asks for that, and it
      // has been looked for above): the device may have gone.
      if (waited) device->confirm_present();
      report_departure(device, ring, &reported);
      platform::system_sleep_ms(kFailedWaitBackoffMs);
      continue;
    }
    move_input(device, chunk, ring);
    report_departure(device, ring, &reported);
  }
}
