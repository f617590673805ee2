// A Windows program over the library's classes, for what the flat functions cannot show: the
// destructor of a port still open, and the Windows 95/98 reader loop on a real COM device.
//
// usage: port_host PORT STEP...
//   destructor   a port opened and destroyed without Close
//   resources    the process's threads and its next handle value (a port left open keeps its
//                reader thread, the thread's handle and the device's)
//   pause        prints "paused" and waits for a line on standard input
//   win9x        the pad exchange with the version word of the 95/98 family, so the reader waits
//                in WaitCommEvent; its priority; then the time the destructor takes to end it
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pdvkit/pdvkit.hpp"
#include "platform/platform.h"
#include "platform/win32/win32.h"
#include "win32/resources.h"

namespace {

constexpr uint32_t kWin9xVersionWord = 0xC0000A04u;  // bit 31 set: the 95/98 family
uint32_t Win9xVersion() {
  return kWin9xVersionWord;
}

int OpenPort(SerialPort &port, uint8_t number) {
  // The pad's line settings and queues, with a ring buffer of the port's own.
  return port.Open(number, 1200, 7, 2, 0, nullptr, 512, 512);
}

void Destructor(uint8_t number) {
  SerialPort *port = new SerialPort;
  printf("open %d\n", OpenPort(*port, number));
  delete port;  // still open: no Close
}

void Resources() {
  printf("threads %lu next_handle %lu\n", process_thread_count(), next_handle_value());
}

// The highest priority among the process's other threads: the reader's, once a port is open.
int OtherThreadsPriority() {
  int highest = THREAD_PRIORITY_IDLE;
  DWORD self = GetCurrentThreadId();
  THREADENTRY32 entry;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return highest;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == self) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    int priority = GetThreadPriority(thread);
    if (priority != THREAD_PRIORITY_ERROR_RETURN && priority > highest) highest = priority;
    CloseHandle(thread);
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return highest;
}

void Win9x(uint8_t number) {
  pdvkit::platform::set_version_source_for_testing(Win9xVersion);
  printf("IsNT %d\n", IsNT());
  VERProtPinPad *pad = new VERProtPinPad(number);
  // The 95/98 reader runs at time-critical priority.
  printf("reader priority %d\n", OtherThreadsPriority());
  char command[] = "A1";
  uint16_t status = pad->Send(command);
  char answer[256] = {0};
  uint8_t length = 0;
  if (status == ppOk) status = pad->Receive(length, answer, 2000);
  printf("exchange status=0x%04X length=%u answer=%s\n", status, length, answer);
  // The reader is blocked in WaitCommEvent now; the destructor must wake it and wait for it.
  DWORD start = GetTickCount();
  delete pad;
  printf("reader ended ms=%lu\n", static_cast<unsigned long>(GetTickCount() - start));
  pdvkit::platform::set_version_source_for_testing(nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: port_host PORT STEP...\n");
    return 2;
  }
  uint8_t number = static_cast<uint8_t>(atoi(argv[1]));
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "destructor") == 0) {
      Destructor(number);
    } else if (strcmp(argv[i], "resources") == 0) {
      Resources();
    } else if (strcmp(argv[i], "pause") == 0) {
      char line[16];
      printf("paused\n");
      fflush(stdout);
      if (fgets(line, sizeof line, stdin) == nullptr) return 4;
    } else if (strcmp(argv[i], "win9x") == 0) {
      Win9x(number);
    } else {
      printf("unknown step %s\n", argv[i]);
      return 2;
    }
    fflush(stdout);
  }
  printf("done\n");
  return 0;
}
