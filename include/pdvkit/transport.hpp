// Serial transport: auto-reset events, the ring buffer between the reader thread and its
// consumers, and the serial port with its reader thread.
#ifndef PDVKIT_TRANSPORT_HPP_
#define PDVKIT_TRANSPORT_HPP_

#include <stdint.h>

#include <atomic>

#include "pdvkit/export.h"
#include "pdvkit/line_settings.h"

// Event
//
// An auto-reset event: signalled or not; Set makes it signalled (sets are not counted); a wait
// that finds it signalled succeeds and clears it, so one Set releases exactly one waiter.
//
// Thread safety: Set, Reset and Wait may be called from any thread while others wait on the same
// event; each Set releases one waiter. The event is destroyed only when no thread waits on it.
class PDVKIT_API Event {
 public:
  // Event::Event()
  //
  // Creates the event, not signalled. `name` may be null; on Linux names are accepted and ignored
  // (the event is private to the process). When the event cannot be created, Set and Reset do
  // nothing and Wait returns 0 at once.
  Event();
  explicit Event(const char *name);

  // Event::~Event()
  //
  // Releases the event this object owns; an event shared through copy assignment is left to its
  // owner.
  ~Event();

  Event(const Event &) = delete;

  // Event::operator=()
  //
  // Releases this object's own event, then shares `other`'s without owning it: both objects then
  // set and wait on one event, and only `other` releases it, so `other` must outlive every use of
  // this object. Self-assignment does nothing.
  Event &operator=(const Event &other);

  // Event::Set()
  //
  // Makes the event signalled; a set on an event that is already signalled changes nothing.
  void Set();

  // Event::Reset()
  //
  // Makes the event not signalled.
  void Reset();

  // Event::Wait()
  //
  // Returns 1 when the event was signalled within `milliseconds` (0xFFFFFFFF: no limit; the signal
  // is consumed), 0 on time-out or when the event could not be created.
  int Wait(uint32_t milliseconds);

 protected:
  void *hEvent;
  int ownsEvent;  // 0 in an object that shares another's event through copy assignment
};

// EventArray
//
// A fixed number of auto-reset events that a caller waits on together.
//
// Thread safety: Set and Wait may run at any time from any thread; construction, destruction and
// Reset walk the table and are not run at the same time on one array.
class PDVKIT_API EventArray {
 public:
  // EventArray::EventArray()
  //
  // Creates `count` events, not signalled. When the table cannot be allocated the array holds no
  // events (Wait then fails); an event that cannot be created makes Wait fail.
  explicit EventArray(uint8_t count);

  // EventArray::~EventArray()
  //
  // Releases the events and the table this array owns; a table shared through copy assignment is
  // left to its owner.
  ~EventArray();

  EventArray(const EventArray &) = delete;

  // EventArray::operator=()
  //
  // Releases this array's own events, then shares `other`'s table without owning it; only `other`
  // releases the events, so it must outlive every use of this object. Self-assignment does
  // nothing.
  EventArray &operator=(const EventArray &other);

  // EventArray::Set()
  //
  // Signals event `index`; an index at or beyond the count is ignored.
  void Set(uint8_t index);

  // EventArray::Reset()
  //
  // Makes every event of the array not signalled.
  void Reset();

  // EventArray::Wait()
  //
  // Returns the index of the lowest signalled event (only that one is consumed), 0x102 on
  // time-out, 0xFFFFFFFF when the wait cannot be made (no events, more than 64, or an event that
  // could not be created). `milliseconds` 0xFFFFFFFF waits without limit.
  uint32_t Wait(uint32_t milliseconds);

 private:
  uint8_t current;
  uint8_t count;
  void **events;
  int ownsEvents;  // 0 in an array that shares another's table through copy assignment
};

// RingBuffer
//
// Fixed-capacity byte queue between the reader thread and its consumers; the inherited event
// stands signalled while it holds input. Transfers are all or nothing.
//
// Thread safety: any number of threads may call Read, Write and Purge; each runs under the
// buffer's lock. GetFree, GetSize and GetUsed return a snapshot. A consumer waits on the event
// (outside the lock), then calls Read.
class PDVKIT_API RingBuffer : public Event {
 public:
  // RingBuffer::RingBuffer()
  //
  // Capacity `size` bytes (0 is allowed: a buffer that holds nothing). When the storage cannot be
  // obtained the buffer is unusable: Read, Write and Purge return 0 and the accessors 0.
  // `overwrite` nonzero: a Write larger than the free space drops the oldest bytes held (and, for
  // a block larger than the capacity, its own first bytes) instead of being refused.
  RingBuffer(uint32_t size, int overwrite);

  // RingBuffer::~RingBuffer()
  //
  // Frees the storage and the lock; no other thread may be using the buffer.
  ~RingBuffer();

  RingBuffer(const RingBuffer &) = delete;

  // RingBuffer::operator=()
  //
  // Copies `other`'s capacity, overwrite flag and held bytes into storage of this object's own;
  // the two buffers share nothing afterwards. If the storage cannot be obtained, this object is
  // left as it was.
  RingBuffer &operator=(const RingBuffer &other);

  // RingBuffer::Read()
  //
  // Returns 1 with exactly `len` bytes moved to `dst` (oldest first) when that many are held,
  // else 0 with nothing taken. `len` 0 returns 1. `dst` must hold `len` bytes; a null `dst` with
  // `len` above 0 gives 0. `len` is read once, before anything is written. Leaves the event
  // signalled while bytes remain.
  int Read(const uint32_t &len, uint8_t *dst);

  // RingBuffer::Write()
  //
  // Returns 1 when all `len` bytes at `src` were appended, 0 (nothing stored) when they do not fit
  // and overwrite is 0. `len` 0 returns 1; a null `src` with `len` above 0 gives 0. `len` is read
  // once, before anything is stored.
  int Write(const uint32_t &len, const uint8_t *src);

  // RingBuffer::Purge()
  //
  // Discards every held byte; returns 1, or 0 when unusable.
  int Purge();

  // RingBuffer::GetFree(), GetSize(), GetUsed()
  //
  // The free space, the capacity and the bytes held, in bytes; 0 when unusable.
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

namespace pdvkit {
namespace transport {
class PortAccess;  // the library's own pad link reaches the port's device through it
}  // namespace transport
}  // namespace pdvkit

// The modem line for SetSignal and ClearSignal. Hosts may pass other values (escape codes); the
// fixed underlying type makes every int a valid ePortSignal.
enum ePortSignal : int { psDTR = 0, psRTS = 1, psBreak = 2 };

// SerialPort
//
// A COM port with its reader thread, which moves every arriving byte into a ring buffer.
//
// On Linux, port n is the device named by the environment variable PDVKIT_COM<n> (for example
// PDVKIT_COM1=/dev/ttyUSB0), else /dev/ttyS<n-1>; port 0 has no default. On Windows it is
// \\.\COM<n>. The device is opened exclusively: a second open from this process or another
// fails.
//
// Thread safety: one caller thread at a time uses the port; the reader thread runs from Open to
// Close and only reads the device and writes into the ring buffer.
class PDVKIT_API SerialPort {
 public:
  // SerialPort::SerialPort()
  //
  // A port that is not open yet; Open opens it.
  SerialPort();

  // SerialPort::~SerialPort()
  //
  // Closes the port if it is still open.
  ~SerialPort();

  SerialPort(const SerialPort &) = delete;

  // SerialPort::operator=()
  //
  // Closes this port if it is open, then shares `other`'s device, reader thread and ring buffer
  // without owning them: Read, Write and the line operations then act on `other`'s device, and
  // Close or destruction of this object only forgets them. `other` must stay open while this
  // object is used; only `other`'s Close releases the device, thread and ring buffer.
  SerialPort &operator=(const SerialPort &other);

  // SerialPort::Open()
  //
  // Opens COM port `port` at `baud` bits per second, `data_bits` data bits, `parity` (0 none,
  // 1 odd, 2 even, 3 mark, 4 space) and `stop_bits` (0 one, 1 one and a half, 2 two), with no
  // flow control and DTR and RTS held off; device queues of `in_queue` and `out_queue` bytes. The
  // reader thread fills `ring`, or, when it is null, a ring buffer of `in_queue` bytes that the
  // port creates and Close destroys; a caller's ring buffer must outlive Close.
  //
  // Returns 1 when the port is open and the reader runs; 0 on any failure (device missing or in
  // use, settings refused, ring buffer or thread not created; also when the port is already
  // open). After a failure, Close releases what was set up.
  int Open(uint8_t port, uint32_t baud, uint8_t data_bits, uint8_t parity, uint8_t stop_bits,
           RingBuffer *ring, uint32_t in_queue, uint32_t out_queue);

  // SerialPort::Close()
  //
  // Ends the reader thread (it is woken, leaves its loop and is joined), closes the device and
  // destroys a ring buffer the port created. Bytes read but not yet stored are lost. A second
  // Close does nothing; the port can then be opened again.
  void Close();

  // SerialPort::Read()
  //
  // Waits up to `timeout` ms (0xFFFFFFFF: no limit) for input to be present, then takes exactly
  // `len` bytes into `buf`: returns 1, or 0 with nothing taken when fewer are held (the wait is
  // for input, not for `len` bytes) or the port was never opened. `buf` must hold `len` bytes; a
  // null `buf` with `len` above 0 gives 0. `len` is never changed. Once the device has gone (an
  // adapter unplugged), the wait ends at once, whatever `timeout` is: what is held is still taken.
  int Read(const uint32_t &len, uint8_t *buf, uint32_t timeout);

  // SerialPort::Write()
  //
  // Writes all `len` bytes at `buf`, continuing after short device writes: returns 1 when all went
  // out, else 0 (some may have been sent). A device write of n bytes gives up after 50 * n + 50
  // ms. `len` 0 returns 1; a null `buf` with `len` above 0, or a port that is not open, gives 0
  // with nothing sent.
  int Write(const uint32_t &len, const uint8_t *buf);

  // SerialPort::Purge()
  //
  // Discards what the device holds for output and input; the ring buffer is not touched.
  void Purge();

  // SerialPort::HwRTSHandshake()
  //
  // Sets the RTS control mode (low 2 bits: 0 off, 1 on, 2 handshake, 3 toggle) and CTS output
  // flow (bit 0); the other line settings stay. Nonzero on success, 0 on failure.
  int HwRTSHandshake(uint8_t rts_mode, int cts_flow);

  // SerialPort::HwDTRHandshake()
  //
  // Sets the DTR control mode (low 2 bits: 0 off, 1 on, 2 handshake), DSR output flow and DSR
  // sensitivity (bit 0 each); the other line settings stay. Nonzero on success, 0 on failure.
  int HwDTRHandshake(uint8_t dtr_mode, int dsr_flow, int dsr_sensitivity);

  // SerialPort::SetSignal(), ClearSignal()
  //
  // psDTR, psRTS, psBreak raise (SetSignal) or drop (ClearSignal) the line; any other value is
  // passed to the device as an escape code (3 SETRTS, 4 CLRRTS, 5 SETDTR, 6 CLRDTR, 7 RESETDEV,
  // 8 SETBREAK, 9 CLRBREAK). Nonzero on success, 0 on failure (a pseudo-terminal has no modem
  // lines).
  int SetSignal(ePortSignal signal);
  int ClearSignal(ePortSignal signal);

  // SerialPort::GetModemStatus()
  //
  // The modem status bits that are on (0x10 CTS, 0x20 DSR, 0x40 ring, 0x80 carrier), limited to
  // `mask`; 0 when the status cannot be read.
  int GetModemStatus(uint32_t mask);

  // SerialPort::WaitEventWinNT(), WaitEventWin9x()
  //
  // The reader thread's loops; IsNT chooses one. WaitEventWinNT, the read loop, runs on Linux and
  // on the Windows NT family: it waits before each device read (on Linux until input is queued,
  // on Windows 20 ms). WaitEventWin9x, the comm-event loop, runs on Windows 95/98: it blocks until
  // a character is received. Each sets the start-up event, then moves input into the ring buffer
  // until Close asks it to stop.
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
  int ownsPort;                 // 0 in a port that shares another's through copy assignment
  std::atomic<int> stopReader;  // set by Close; the reader leaves its loop when it sees it
  friend class pdvkit::transport::PortAccess;
};

#endif  // PDVKIT_TRANSPORT_HPP_
