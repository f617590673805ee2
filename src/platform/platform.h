// What the library needs from the operating system, and nothing more. One backend per platform
// implements this header in whole files: platform/posix/ on Linux, platform/win32/ on Windows.
// The transport, PIN pad and keyboard code call only these functions.
#ifndef PDVKIT_PLATFORM_PLATFORM_H_
#define PDVKIT_PLATFORM_PLATFORM_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "pdvkit/transport.hpp"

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
EventHandle CreateAutoResetEvent(const char *name);  // not signalled; name may be null
void DestroyEvent(EventHandle event);
void SetEvent(EventHandle event);
void ResetEvent(EventHandle event);
// kWaitObject0, kWaitTimeout or kWaitFailed.
uint32_t WaitForEvent(EventHandle event, uint32_t milliseconds);
// kWaitObject0 + the lowest signalled index (only that one consumed), kWaitTimeout, or
// kWaitFailed (count 0, count above kMaximumWaitObjects, or a null handle in the table).
uint32_t WaitForAnyEvent(uint32_t count, const EventHandle *events, uint32_t milliseconds);

// ---- Lock --------------------------------------------------------------------------------------
using LockHandle = void *;
LockHandle CreateLock();  // null on failure
void DestroyLock(LockHandle lock);
void EnterLock(LockHandle lock);
void LeaveLock(LockHandle lock);

// ---- Threads and time --------------------------------------------------------------------------
using ThreadHandle = void *;
using ThreadRoutine = uint32_t (*)(void *argument);
// Starts `routine(argument)` at once; null on failure.
ThreadHandle StartThread(ThreadRoutine routine, void *argument, uint32_t *thread_id);
// Waits until the thread has ended, then releases its handle.
void JoinThread(ThreadHandle thread);
void SetTimeCriticalPriority(ThreadHandle thread);  // result ignored by callers
void SleepMs(uint32_t milliseconds);
// The platform's version word; bit 31 clear on the NT family.
uint32_t GetVersionWord();

// ---- Serial devices ----------------------------------------------------------------------------
constexpr uint32_t kEvRxChar = 0x0001;
constexpr uint32_t kPurgeTxClear = 0x0004;
constexpr uint32_t kPurgeRxClear = 0x0008;
constexpr uint32_t kModemCtsOn = 0x0010;
constexpr uint32_t kModemDsrOn = 0x0020;
constexpr uint32_t kModemRingOn = 0x0040;
constexpr uint32_t kModemRlsdOn = 0x0080;

// Escape codes of SerialDevice::Escape, the numbering of the Win32 comm escape functions.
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
// a fake of their own. Every operation returns false on failure and records the system's error
// code at the point of failure (last_error). The reader thread (Read, WaitForInput, WaitCommEvent)
// and the caller's thread (everything else, WakeReader included) use one device at the same time.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  virtual bool GetState(LineSettings &settings) = 0;
  virtual bool SetState(const LineSettings &settings) = 0;
  virtual bool SetEventMask(uint32_t mask) = 0;
  virtual bool SetTimeouts(const CommTimeouts &timeouts) = 0;
  virtual bool SetQueueSizes(uint32_t input, uint32_t output) = 0;
  // Returns at once with what is queued (possibly nothing), as the time-outs set up by the port
  // ask for.
  virtual bool Read(uint8_t *buffer, uint32_t capacity, uint32_t *count) = 0;
  virtual bool Write(const uint8_t *buffer, uint32_t length, uint32_t *written) = 0;
  // Blocks until a comm event of the mask happens (the Windows 95/98 reader loop).
  virtual bool WaitCommEvent(uint32_t *events) = 0;
  virtual bool Purge(uint32_t flags) = 0;
  virtual bool Escape(uint32_t code) = 0;
  virtual bool GetModemStatus(uint32_t *status) = 0;

  // The NT-family reader's pause between device reads: the 20 ms sleep on Windows; on Linux a
  // wait until input is queued or WakeReader is called, with a back-off when the device has gone.
  virtual void WaitForInput() = 0;
  // Makes a reader blocked in WaitForInput or WaitCommEvent return soon; used by Close.
  virtual void WakeReader() = 0;

  int last_error() const { return last_error_.load(); }

 protected:
  // Atomic because the reader thread and the caller's thread may both fail at once.
  std::atomic<int> last_error_{0};
};

// Opens COM port `port` exclusively; null when it cannot be opened. Goes through the opener set
// for testing, if any, else OpenSystemSerialDevice.
SerialDevice *OpenSerialDevice(uint8_t port);
// Closes and frees a device returned by OpenSerialDevice.
void CloseSerialDevice(SerialDevice *device);
// The backend's own: the system's COM port `port`, or null.
SerialDevice *OpenSystemSerialDevice(uint8_t port);
// The backend's own version word (GetVersionWord goes through the test seam first).
uint32_t SystemVersionWord();

// Test seams: replace how devices are opened and which version word is reported. Null restores
// the platform's own.
using DeviceOpener = SerialDevice *(*)(uint8_t port);
void SetDeviceOpenerForTesting(DeviceOpener opener);
using VersionSource = uint32_t (*)();
void SetVersionSourceForTesting(VersionSource source);

// ---- Keyboard injection ------------------------------------------------------------------------
// One key event for virtual-key code `code`; KeysDone ends a run of events (flushes them).
void InjectKey(uint8_t code, bool key_up);
void KeysDone();

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_PLATFORM_H_
