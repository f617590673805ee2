// What the library needs from the operating system, and nothing more. One backend per platform
// implements this header in whole files: platform/posix/ on Linux, platform/win32/ on Windows.
// The transport, PIN pad and keyboard code call only these functions.
#ifndef PDVKIT_PLATFORM_PLATFORM_H_
#define PDVKIT_PLATFORM_PLATFORM_H_

#include <stddef.h>
#include <stdint.h>

#include "pdvkit/line_settings.h"

namespace pdvkit {
namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitObject0 = 0x00000000u;
constexpr uint32_t kWaitTimeout = 0x00000102u;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
constexpr uint32_t kMaximumWaitObjects = 64;

// ---- Auto-reset events -------------------------------------------------------------------------
// A handle is null when creation failed. One Set releases exactly one waiter; sets are not
// counted; a successful wait consumes the signal.
using EventHandle = void *;
EventHandle create_auto_reset_event(const char *name);  // not signalled; name may be null
void destroy_event(EventHandle event);
void set_event(EventHandle event);
void reset_event(EventHandle event);
// kWaitObject0, kWaitTimeout or kWaitFailed.
uint32_t wait_for_event(EventHandle event, uint32_t milliseconds);
// kWaitObject0 + the lowest signalled index (only that one consumed), kWaitTimeout, or
// kWaitFailed (count 0, count above kMaximumWaitObjects, or a null handle in the table).
uint32_t wait_for_any_event(uint32_t count, const EventHandle *events, uint32_t milliseconds);

// ---- Lock --------------------------------------------------------------------------------------
using LockHandle = void *;
LockHandle create_lock();  // null on failure
void destroy_lock(LockHandle lock);
void enter_lock(LockHandle lock);
void leave_lock(LockHandle lock);

// Holds a lock from construction to destruction.
class ScopedLock {
 public:
  explicit ScopedLock(LockHandle lock) : lock_(lock) { enter_lock(lock_); }
  ~ScopedLock() { leave_lock(lock_); }
  ScopedLock(const ScopedLock &) = delete;
  ScopedLock &operator=(const ScopedLock &) = delete;

 private:
  LockHandle lock_;
};

// ---- Threads and time --------------------------------------------------------------------------
// The read loop of the Windows NT family looks at the device every 20 ms, so input reaches the
// ring buffer in bursts up to this far apart.
constexpr uint32_t kReaderPeriodMs = 20;

using ThreadHandle = void *;
using ThreadRoutine = uint32_t (*)(void *argument);
// Starts `routine(argument)` at once; null on failure.
ThreadHandle start_thread(ThreadRoutine routine, void *argument, uint32_t *thread_id);
// Waits until the thread has ended, then releases its handle.
void join_thread(ThreadHandle thread);
void set_time_critical_priority(ThreadHandle thread);  // result ignored by callers
// Sleeps through the sleeper set for testing, if any, else system_sleep_ms.
void sleep_ms(uint32_t milliseconds);
void system_sleep_ms(uint32_t milliseconds);
// Microseconds on a clock that only goes forward (not the wall clock), from an arbitrary origin.
uint64_t monotonic_us();
// The platform's version word: bit 31 set on Windows 95/98, clear on the Windows NT family and on
// Linux.
uint32_t version_word();

// ---- Serial devices ----------------------------------------------------------------------------
constexpr uint32_t kEvRxChar = 0x0001;
constexpr uint32_t kPurgeTxClear = 0x0004;
constexpr uint32_t kPurgeRxClear = 0x0008;
constexpr uint32_t kModemCtsOn = 0x0010;
constexpr uint32_t kModemDsrOn = 0x0020;
constexpr uint32_t kModemRingOn = 0x0040;
constexpr uint32_t kModemRlsdOn = 0x0080;

// Escape codes of SerialDevice::escape, the numbering of the Win32 comm escape functions.
constexpr uint32_t kEscSetXoff = 1;
constexpr uint32_t kEscSetXon = 2;
constexpr uint32_t kEscSetRts = 3;
constexpr uint32_t kEscClrRts = 4;
constexpr uint32_t kEscSetDtr = 5;
constexpr uint32_t kEscClrDtr = 6;
constexpr uint32_t kEscResetDev = 7;
constexpr uint32_t kEscSetBreak = 8;
constexpr uint32_t kEscClrBreak = 9;

struct CommTimeouts {
  uint32_t read_interval;
  uint32_t read_total_multiplier;
  uint32_t read_total_constant;
  uint32_t write_total_multiplier;
  uint32_t write_total_constant;
};

// One open serial device. The backends implement it over the system's serial API; the tests have
// a fake of their own. Every operation returns false on failure. The reader thread (read,
// wait_before_read, wait_comm_event) and the caller's thread (everything else, wake_reader
// included) use one device at the same time.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  virtual bool get_state(LineSettings &settings) = 0;
  virtual bool set_state(const LineSettings &settings) = 0;
  virtual bool set_event_mask(uint32_t mask) = 0;
  virtual bool set_timeouts(const CommTimeouts &timeouts) = 0;
  virtual bool set_queue_sizes(uint32_t input, uint32_t output) = 0;
  // Returns at once with what is queued (possibly nothing), as the time-outs set up by the port
  // ask for.
  virtual bool read(uint8_t *buffer, uint32_t capacity, uint32_t *count) = 0;
  virtual bool write(const uint8_t *buffer, uint32_t length, uint32_t *written) = 0;
  // Blocks until a comm event of the mask happens: the wait of the comm-event loop, which runs on
  // Windows 95/98 only.
  virtual bool wait_comm_event(uint32_t *events) = 0;
  virtual bool purge(uint32_t flags) = 0;
  virtual bool escape(uint32_t code) = 0;
  virtual bool get_modem_status(uint32_t *status) = 0;
  // How many written bytes the device still holds for output; false when it cannot tell.
  // Adapters and UART FIFOs may hold a few more that this does not count.
  virtual bool output_queued(uint32_t *count) = 0;
  // True from the moment the device has been seen to go away (an adapter unplugged, the far side
  // of a pty closed) until input comes from it again. Any thread may ask.
  virtual bool has_vanished() = 0;
  // Asks the device whether it is still there, after a read that found nothing or a comm-event
  // wait that ended without an event: a quiet line and a line whose far side has hung up can
  // look alike (a hung-up pty behind Wine's COM port reads 0 bytes for ever, and its comm-event
  // wait returns at once). A device found gone is marked so, as has_vanished then tells. True
  // while the device is there. Called by the reader thread.
  virtual bool confirm_present() = 0;

  // The read loop's wait before each device read. On Linux it blocks until input is queued or
  // wake_reader is called, with a back-off when the device has gone. On Windows it is a sleep of
  // one reader period (kReaderPeriodMs): the handle is synchronous, and a reader blocked in a wait
  // on it would hold up every write.
  virtual void wait_before_read() = 0;
  // Makes a reader blocked in wait_before_read or wait_comm_event return soon; used by Close.
  virtual void wake_reader() = 0;
  // Asks the reader to wake the caller waiting for input (a command that was cancelled): the
  // reader finds take_caller_wake true after its wait ends. Any thread; async-signal-safe on
  // POSIX (an atomic store and a write to the reader's wake-up pipe), and leaves errno as it was.
  // On Windows the reader sees it within one reader period.
  virtual void wake_caller() = 0;
  // The reader's: true once after wake_caller.
  virtual bool take_caller_wake() = 0;
  // From now on, the device is let go as soon as it is seen to go away (the pad opens it again
  // later, by its name): the system may then give a returning adapter its old name. It stays
  // gone for good then: reads find nothing and writes fail. A device that cannot do it ignores
  // this.
  virtual void release_on_departure() {}
};

// Opens COM port `port` exclusively; null when it cannot be opened. Goes through the opener set
// for testing, if any, else open_system_serial_device.
SerialDevice *open_serial_device(uint8_t port);
// Closes and frees a device returned by open_serial_device.
void close_serial_device(SerialDevice *device);
// The backend's own: the system's COM port `port`, or null.
SerialDevice *open_system_serial_device(uint8_t port);
// The system's name of COM port `port` ("/dev/ttyUSB0", "\\.\COM1") into `out` (`size` bytes,
// NUL included); false when there is none or it does not fit.
bool port_device_name(uint8_t port, char *out, size_t size);
// The backend's own version word (version_word goes through the test seam first).
uint32_t system_version_word();

// Test seams: replace how devices are opened and which version word is reported. Null restores
// the platform's own.
using DeviceOpener = SerialDevice *(*)(uint8_t port);
void set_device_opener_for_testing(DeviceOpener opener);
using VersionSource = uint32_t (*)();
void set_version_source_for_testing(VersionSource source);
// Replaces sleep_ms, for tests that must not spend real time in the protocol's pauses.
using Sleeper = void (*)(uint32_t milliseconds);
void set_sleeper_for_testing(Sleeper sleeper);

// ---- Keyboard injection ------------------------------------------------------------------------
// One key event for virtual-key code `code`; keys_done ends a run of events (flushes them).
void inject_key(uint8_t code, bool key_up);
void keys_done();

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_PLATFORM_H_
