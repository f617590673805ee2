// Serial transport: auto-reset events, the ring buffer between the reader thread and its
// consumers, and the serial port with its reader thread.
#ifndef PDVKIT_TRANSPORT_HPP_
#define PDVKIT_TRANSPORT_HPP_

#include <stdint.h>

#include <atomic>

#include "pdvkit/export.h"

namespace pdvkit {

// Line settings of a serial device: the fields of the Win32 device-control record, in its order
// and sizes, so that the Windows build hands it to the system unchanged and other platforms
// translate it.
struct LineSettings {
  uint32_t length;
  uint32_t baud_rate;
  uint32_t flags;  // packed flag word, bits in line_flags below
  uint16_t reserved;
  uint16_t xon_limit;
  uint16_t xoff_limit;
  uint8_t byte_size;
  uint8_t parity;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stop_bits;  // 0 one, 1 one and a half, 2 two
  char xon_char;
  char xoff_char;
  char error_char;
  char eof_char;
  char event_char;
  uint16_t reserved1;
};

namespace line_flags {
constexpr uint32_t kBinary = 1u << 0;
constexpr uint32_t kParity = 1u << 1;
constexpr uint32_t kOutxCtsFlow = 1u << 2;
constexpr uint32_t kOutxDsrFlow = 1u << 3;
constexpr uint32_t kDtrControlShift = 4;
constexpr uint32_t kDtrControlMask = 3u << kDtrControlShift;
constexpr uint32_t kDsrSensitivity = 1u << 6;
constexpr uint32_t kTxContinueOnXoff = 1u << 7;
constexpr uint32_t kOutX = 1u << 8;
constexpr uint32_t kInX = 1u << 9;
constexpr uint32_t kErrorChar = 1u << 10;
constexpr uint32_t kNull = 1u << 11;
constexpr uint32_t kRtsControlShift = 12;
constexpr uint32_t kRtsControlMask = 3u << kRtsControlShift;
constexpr uint32_t kAbortOnError = 1u << 14;
}  // namespace line_flags

}  // namespace pdvkit


// An auto-reset event: signalled or not; Set makes it signalled (sets are not counted); a wait
// that finds it signalled succeeds and clears it, so one Set releases exactly one waiter.
class PDVKIT_API Event {
 public:
  Event();
  explicit Event(const char *name);
  ~Event();
  Event(const Event &) = delete;
  Event &operator=(const Event &other);

  void Set();
  void Reset();
  // 1 when the event was signalled within `milliseconds` (0xFFFFFFFF: no limit), 0 on time-out
  // or when the event could not be created.
  int Wait(uint32_t milliseconds);

 protected:
  void *hEvent;
};

// A fixed number of auto-reset events that a caller waits on together.
class PDVKIT_API EventArray {
 public:
  explicit EventArray(uint8_t count);
  ~EventArray();
  EventArray(const EventArray &) = delete;
  EventArray &operator=(const EventArray &other);

  void Set(uint8_t index);
  void Reset();
  // The index of the lowest signalled event (only that one is consumed), 0x102 on time-out,
  // 0xFFFFFFFF when the wait cannot be made.
  uint32_t Wait(uint32_t milliseconds);

 private:
  uint8_t current;
  uint8_t count;
  void **events;
};

// Fixed-capacity byte queue; the inherited event stands signalled while it holds input.
class PDVKIT_API RingBuffer : public Event {
 public:
  RingBuffer(uint32_t size, int overwrite);
  ~RingBuffer();
  RingBuffer(const RingBuffer &) = delete;
  RingBuffer &operator=(const RingBuffer &other);

  int Read(const uint32_t &len, uint8_t *dst);
  int Write(const uint32_t &len, const uint8_t *src);
  int Purge();
  uint32_t GetFree();
  uint32_t GetSize();
  uint32_t GetUsed();

 private:
  void SignalInputAvailable();

  void *lock;
  uint8_t *storage;
  uint32_t size;
  uint32_t used;
  uint32_t readPos;
  int overwrite;
};

enum ePortSignal { psDTR = 0, psRTS = 1, psBreak = 2 };

// A COM port with its reader thread, which moves every arriving byte into a ring buffer.
class PDVKIT_API SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort &) = delete;
  SerialPort &operator=(const SerialPort &other);

  int Open(uint8_t port, uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits,
           RingBuffer *ring, uint32_t inQueue, uint32_t outQueue);
  void Close();
  int Read(const uint32_t &len, uint8_t *buf, uint32_t timeout);
  int Write(const uint32_t &len, const uint8_t *buf);
  void Purge();
  int HwRTSHandshake(uint8_t rtsMode, int ctsFlow);
  int HwDTRHandshake(uint8_t dtrMode, int dsrFlow, int dsrSensitivity);
  int SetSignal(ePortSignal signal);
  int ClearSignal(ePortSignal signal);
  int GetModemStatus(uint32_t mask);
  void WaitEventWinNT();
  void WaitEventWin9x();

 private:
  void *hPort;
  pdvkit::LineSettings dcb;
  uint32_t threadId;
  void *hThread;
  Event threadStarted;
  RingBuffer *ring;
  int ownsRing;
  std::atomic<int> stopReader;  // set by Close; the reader leaves its loop when it sees it
};

#endif  // PDVKIT_TRANSPORT_HPP_
