// The serial port over a pseudo-terminal: opening, the reader thread, transfers, exclusivity,
// a device that goes away, and clean-up over many cycles.
#include <dirent.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/transport.hpp"
#include "platform/platform.h"
#include "transport/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
using pdvkit_test::PtyPair;

// Uses the steady clock, so a change of the system time cannot distort a measured wait. Fractions
// are cut off: 949.9 ms counts as 949.
long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Opens at 1200 baud with 7 data bits, even parity (2) and one stop bit (0). With a null ring the
// port provides its own; a ring passed in stays the caller's.
int open_pad_settings(SerialPort &port, uint8_t number, RingBuffer *ring) {
  return port.Open(number, 1200, 7, 2, 0, ring, 512, 512);
}

// Lists a folder without the names that start with a dot. A folder that cannot be opened gives an
// empty set, the same as an empty folder.
std::set<std::string> entries(const char *folder) {
  std::set<std::string> names;
  DIR *dir = opendir(folder);
  if (dir == nullptr) return names;
  while (dirent *entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.insert(entry->d_name);
  }
  closedir(dir);
  return names;
}

// The threads of this process, after any helper thread that the runtime starts with the first
// thread (the thread sanitizer has one) is already there.
std::set<std::string> settled_tasks() {
  std::thread([] {}).join();
  return entries("/proc/self/task");
}

// utime + stime of one thread of this process, in clock ticks.
long long thread_cpu_ticks(const std::string &tid) {
  std::ifstream stat("/proc/self/task/" + tid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The thread name stands in parentheses and may itself hold spaces or a closing parenthesis, so
  // the search runs from the end. Skipping two characters, the parenthesis and a space, puts the
  // stream at the state field. Text without a parenthesis, as when the stat file could not be
  // read, gives -1.
  const size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(close_paren + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

TEST(SerialPortPty, OpenOfAMissingDeviceFailsAndCloseFindsNothing) {
  setenv("PDVKIT_COM201", "/dev/pdvkit-no-such-device", 1);
  unsetenv("PDVKIT_COM0");
  const std::set<std::string> tasks_before = settled_tasks();
  // Two ways to have no device: 201 names a path that does not exist, and 0 has no variable set.
  // Both must leave the port closed and no reader thread running.
  for (uint8_t number : {uint8_t(201), uint8_t(0)}) {
    SerialPort port;
    EXPECT_EQ(open_pad_settings(port, number, nullptr), 0) << "port " << int(number);
    uint8_t byte = 0;
    const uint32_t one = 1;
    EXPECT_EQ(port.Read(one, &byte, 0), 0);  // no ring buffer was created
    EXPECT_EQ(port.Write(one, &byte), 0);
    port.Close();
    port.Close();
  }
  EXPECT_EQ(entries("/proc/self/task"), tasks_before);
  unsetenv("PDVKIT_COM201");
}

TEST(SerialPortPty, AnOrdinaryFileIsNotASerialDevice) {
  char path[] = "/tmp/pdvkit-not-a-tty-XXXXXX";
  // The file exists and can be opened, so the refusal has to come from its not being a terminal.
  // mkstemp writes the chosen name into path, which is why path is a writable array.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  setenv("PDVKIT_COM202", path, 1);
  SerialPort port;
  EXPECT_EQ(open_pad_settings(port, 202, nullptr), 0);
  port.Close();
  unsetenv("PDVKIT_COM202");
  close(fd);
  unlink(path);
}

TEST(SerialPortPty, OpenSetsTheLineRawAtTheRequestedSpeed) {
  PtyPair pty(203);
  ASSERT_TRUE(pty.ok());
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port, 203, nullptr), 1);
  termios tio;
  // On Linux the master reports the slave's settings.
  ASSERT_EQ(tcgetattr(pty.master(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), speed_t(B1200));
  EXPECT_EQ(cfgetispeed(&tio), speed_t(B1200));
  // Line editing, echo, signal characters and extended input processing must be off, or the
  // terminal layer would hold back, repeat or act on bytes meant as data.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
  // With VMIN and VTIME both 0, a read on the descriptor returns at once with whatever is there,
  // even nothing. Waiting for input therefore cannot rest on the read call itself.
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
  port.Close();
}

TEST(SerialPortPty, SettingsTheLineCannotTakeAreRefused) {
  const struct {
    uint32_t baud;
    uint8_t data_bits, parity, stop_bits;
    int expected;
  } cases[] = {
      {1200, 7, 2, 0, 1},  {9600, 8, 0, 2, 1}, {115200, 8, 1, 0, 1}, {1200, 5, 3, 1, 1},
      {12345, 8, 0, 0, 0}, {0, 8, 0, 0, 0},    {1200, 9, 0, 0, 0},   {1200, 4, 0, 0, 0},
      {1200, 8, 5, 0, 0},  {1200, 8, 0, 3, 0}, {1200, 8, 0, 1, 0},  // 1.5 stop bits need 5 data
                                                                    // bits
  };
  PtyPair pty(212);
  ASSERT_TRUE(pty.ok());
  // The cases share port 212, so an accepted case that follows another also needs the previous
  // Close to have released the device. Stop bits are coded 0 for one, 1 for one and a half and 2
  // for two.
  for (const auto &c : cases) {
    SerialPort port;
    EXPECT_EQ(port.Open(212, c.baud, c.data_bits, c.parity, c.stop_bits, nullptr, 512, 512),
              c.expected)
        << c.baud << " " << int(c.data_bits) << " " << int(c.parity) << " " << int(c.stop_bits);
    port.Close();
  }
}

TEST(SerialPortPty, HandshakesReachTheTtyAndAPtyHasNoModemLines) {
  PtyPair pty(213);
  ASSERT_TRUE(pty.ok());
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port, 213, nullptr), 1);
  termios tio;
  // Success is any non-zero result here. The first call must set CRTSCTS and the second, with both
  // arguments 0, must clear it again.
  ASSERT_NE(port.HwRTSHandshake(2, 1), 0);
  ASSERT_EQ(tcgetattr(pty.master(), &tio), 0);
  EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(cfgetospeed(&tio), speed_t(B1200));  // the rest stays as Open set it
  ASSERT_NE(port.HwRTSHandshake(0, 0), 0);
  ASSERT_EQ(tcgetattr(pty.master(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);

  // A pty has no modem lines to drive or report, so these calls return 0. That failure must not
  // disturb the open port, which the transfer below checks.
  EXPECT_EQ(port.SetSignal(psDTR), 0);
  EXPECT_EQ(port.ClearSignal(psRTS), 0);
  EXPECT_EQ(port.GetModemStatus(0xFFFFFFFFu), 0);
  // The line still works.
  ASSERT_TRUE(pty.send({0x7E}));
  uint8_t byte = 0;
  const uint32_t one = 1;
  EXPECT_EQ(port.Read(one, &byte, 2000), 1);
  EXPECT_EQ(byte, 0x7E);
  port.Close();
}

// A pty takes 7 data bits and even parity and reads back 8 and none; the device reports what it
// was given, so that a handshake call, which reads the settings and sets them again, keeps 7E1.
TEST(SerialPortPty, TheDeviceReportsTheFramingItWasGiven) {
  PtyPair pty(214);
  ASSERT_TRUE(pty.ok());
  pdvkit::platform::SerialDevice *device = pdvkit::platform::open_serial_device(214);
  ASSERT_NE(device, nullptr);
  pdvkit::LineSettings settings;
  // Starts from the device's current settings, so that the fields not assigned below keep valid
  // values when the whole structure is written back.
  ASSERT_TRUE(device->get_state(settings));
  settings.baud_rate = 1200;
  settings.byte_size = 7;
  settings.parity = 2;
  settings.stop_bits = 0;
  ASSERT_TRUE(device->set_state(settings));
  // A fresh structure, so the values checked come from the device and not from what the test
  // stored in settings.
  pdvkit::LineSettings reported;
  ASSERT_TRUE(device->get_state(reported));
  EXPECT_EQ(reported.byte_size, 7);
  EXPECT_EQ(reported.parity, 2);
  EXPECT_EQ(reported.baud_rate, 1200u);
  pdvkit::platform::close_serial_device(device);
}

TEST(SerialPortPty, BytesFromTheLineReachTheRingAndWritesReachTheLine) {
  PtyPair pty(204);
  ASSERT_TRUE(pty.ok());
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port, 204, nullptr), 1);

  // Every byte value passes unchanged in both directions (no translation, no flow control).
  Bytes all(256);
  // Covers the bytes that terminal processing would change: with ICRNL 0x0D would arrive as 0x0A,
  // with IXON 0x11 and 0x13 would be swallowed, and with ISIG 0x03 would raise a signal.
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  const uint32_t len = 256;
  ASSERT_EQ(port.Write(len, all.data()), 1);
  EXPECT_EQ(pty.receive(256, 3000), all);

  ASSERT_TRUE(pty.send(all));
  Bytes got;
  const Clock::time_point start = Clock::now();
  // Collects single bytes because a Read for more than is held returns 0. The time limit ends the
  // loop if bytes are lost; the comparison then fails instead of the test hanging.
  while (got.size() < all.size() && ms_since(start) < 3000) {
    uint8_t byte;
    const uint32_t one = 1;
    if (port.Read(one, &byte, 500) == 1) got.push_back(byte);
  }
  EXPECT_EQ(got, all);

  const uint32_t zero = 0;
  // A zero-length Write succeeds with a null pointer and must send nothing, so the far side waits
  // 100 ms for a byte that should not come.
  EXPECT_EQ(port.Write(zero, nullptr), 1);
  EXPECT_TRUE(pty.receive(1, 100).empty());
  port.Close();
}

TEST(SerialPortPty, ReadWaitsForInputNotForTheWholeCount) {
  PtyPair pty(205);
  ASSERT_TRUE(pty.ok());
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port, 205, nullptr), 1);
  uint8_t buf[2] = {0, 0};
  const uint32_t one = 1, two = 2;

  // Nothing arrives: about the whole time-out.
  Clock::time_point start = Clock::now();
  EXPECT_EQ(port.Read(one, buf, 1000), 0);
  long long elapsed = ms_since(start);
  EXPECT_GE(elapsed, 950);
  EXPECT_LT(elapsed, 3000);

  // A byte 300 ms into a 1000 ms wait ends it then.
  std::thread sender([&pty] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pty.send({0x41});
  });
  // The clock starts after the sender thread does, so a little of its 300 ms may already be gone;
  // the lower bound of 250 allows for that. Staying under 900 shows that the byte ended the wait,
  // not the time-out.
  start = Clock::now();
  EXPECT_EQ(port.Read(one, buf, 1000), 1);
  elapsed = ms_since(start);
  sender.join();
  EXPECT_EQ(buf[0], 0x41);
  EXPECT_GE(elapsed, 250);
  EXPECT_LT(elapsed, 900);

  // Two wanted, one held: 0 at once, and the byte stays for the next Read.
  ASSERT_TRUE(pty.send({0x42}));
  // Gives the reader thread time to move the byte into the ring, so that the next Read finds input
  // held and has no reason to wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  start = Clock::now();
  EXPECT_EQ(port.Read(two, buf, 1000), 0);
  EXPECT_LT(ms_since(start), 500);
  EXPECT_EQ(port.Read(one, buf, 0), 1);
  EXPECT_EQ(buf[0], 0x42);
  port.Close();
}

TEST(SerialPortPty, CloseLeavesTheCallersRingBufferWithItsBytes) {
  PtyPair pty(206);
  ASSERT_TRUE(pty.ok());
  // Declared outside the block, so the ring outlives the port. The bytes are checked after both
  // Close and the destructor have run.
  RingBuffer ring(64, 0);
  {
    SerialPort port;
    ASSERT_EQ(open_pad_settings(port, 206, &ring), 1);
    ASSERT_TRUE(pty.send({1, 2, 3}));
    const Clock::time_point start = Clock::now();
    // The bytes reach the ring through the reader thread, so closing at once could come before
    // them. Polling GetUsed leaves the ring's event alone.
    while (ring.GetUsed() < 3 && ms_since(start) < 3000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    port.Close();
    port.Close();  // the second does nothing
  }
  ASSERT_EQ(ring.GetUsed(), 3u);
  uint8_t got[3];
  const uint32_t three = 3;
  ASSERT_EQ(ring.Read(three, got), 1);
  EXPECT_EQ(Bytes(got, got + 3), (Bytes{1, 2, 3}));
}

TEST(SerialPortPty, ThePortCanBeOpenedAgainAfterClose) {
  PtyPair pty(207);
  ASSERT_TRUE(pty.ok());
  SerialPort port;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(open_pad_settings(port, 207, nullptr), 1) << "round " << round;
    // The refused second Open must not harm the first: the byte sent next is still read through
    // the same port. Its value is the round number, so a byte left from an earlier round would be
    // noticed.
    EXPECT_EQ(open_pad_settings(port, 207, nullptr), 0) << "already open, round " << round;
    ASSERT_TRUE(pty.send({uint8_t(round)}));
    uint8_t byte = 0xFF;
    const uint32_t one = 1;
    EXPECT_EQ(port.Read(one, &byte, 2000), 1);
    EXPECT_EQ(byte, round);
    port.Close();
  }
}

TEST(SerialPortPty, TheDeviceIsOpenedExclusively) {
  PtyPair pty(208);
  ASSERT_TRUE(pty.ok());
  SerialPort first;
  ASSERT_EQ(open_pad_settings(first, 208, nullptr), 1);

  SerialPort second;
  EXPECT_EQ(open_pad_settings(second, 208, nullptr), 0);
  // Closing the refused port must not release the hold of the first one. The child process below
  // tries the device after this call and must still be turned away.
  second.Close();

  // Another process (root included: the lock holds where TIOCEXCL is ignored).
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child has just the forking thread, not the reader thread that first relies on. It leaves
    // through _exit, which skips destructors and test clean-up, and reports a refused open as 0.
    pdvkit::platform::SerialDevice *device = pdvkit::platform::open_system_serial_device(208);
    _exit(device == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a second process opened the device";

  first.Close();
  SerialPort third;
  EXPECT_EQ(open_pad_settings(third, 208, nullptr), 1) << "the device stays locked after Close";
  third.Close();
}

TEST(SerialPortPty, AVanishedDeviceDoesNotMakeTheReaderSpin) {
  auto pty = std::make_unique<PtyPair>(209);
  ASSERT_TRUE(pty->ok());
  const std::set<std::string> tasks_before = settled_tasks();
  SerialPort port;
  ASSERT_EQ(open_pad_settings(port, 209, nullptr), 1);
  std::set<std::string> reader;
  // The reader is found by difference: the one thread id present after Open that was not there
  // before. Its id is needed to measure its own CPU time apart from the test's.
  for (const std::string &tid : entries("/proc/self/task")) {
    if (tasks_before.count(tid) == 0) reader.insert(tid);
  }
  ASSERT_EQ(reader.size(), 1u);
  const std::string reader_tid = *reader.begin();

  pty->close_master();  // the cable is pulled
  // Lets the reader notice the hang-up first, so the cost of handling it stays out of the measured
  // second.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const long long ticks_before = thread_cpu_ticks(reader_tid);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const long long ticks_after = thread_cpu_ticks(reader_tid);
  ASSERT_GE(ticks_before, 0);
  // A spinning reader burns about 100 ticks a second; a resting one none.
  EXPECT_LT(ticks_after - ticks_before, 10) << "reader CPU ticks in one second";

  uint8_t buf[4] = {1, 2, 3, 4};
  const uint32_t four = 4;
  // With the device gone, transfers must fail and Close must still stop the reader promptly,
  // although no more input can arrive to wake it.
  EXPECT_EQ(port.Write(four, buf), 0);
  EXPECT_EQ(port.Read(four, buf, 200), 0);
  const Clock::time_point start = Clock::now();
  port.Close();
  EXPECT_LT(ms_since(start), 2000);
  EXPECT_EQ(entries("/proc/self/task"), tasks_before);
}

TEST(SerialPortPty, AThousandCyclesLeaveNoDescriptorOrThreadBehind) {
  PtyPair pty(210);
  ASSERT_TRUE(pty.ok());
  // Listing the folder opens a descriptor that appears in its own listing. This happens in both
  // counts, so they stay comparable.
  const size_t fds_before = entries("/proc/self/fd").size();
  const std::set<std::string> tasks_before = settled_tasks();
  for (int cycle = 0; cycle < 1000; ++cycle) {
    // Built anew in each cycle, so construction and destruction are repeated as well. A single
    // descriptor lost per cycle would raise the final count by 1000.
    SerialPort port;
    ASSERT_EQ(open_pad_settings(port, 210, nullptr), 1) << "cycle " << cycle;
    port.Close();
  }
  EXPECT_EQ(entries("/proc/self/fd").size(), fds_before);
  EXPECT_EQ(entries("/proc/self/task"), tasks_before);
}

TEST(SerialPortPty, TheDestructorClosesAPortStillOpen) {
  PtyPair pty(211);
  ASSERT_TRUE(pty.ok());
  const std::set<std::string> tasks_before = settled_tasks();
  {
    SerialPort port;
    ASSERT_EQ(open_pad_settings(port, 211, nullptr), 1);
    // Bytes may still be on their way when the block ends without a Close, so the destructor has
    // to stop a reader that may be busy. Opening the port again then shows that the device was
    // released.
    ASSERT_TRUE(pty.send({1, 2, 3}));
  }
  EXPECT_EQ(entries("/proc/self/task"), tasks_before);
  SerialPort again;
  EXPECT_EQ(open_pad_settings(again, 211, nullptr), 1);
}

}  // namespace
