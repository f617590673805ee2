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
//   hangup_calls the COM device opened by hand; after "hang up" is answered, what ReadFile,
//                ClearCommError, GetCommModemStatus, WaitCommEvent and WriteFile return on it
//   wait_then_hangup  a port's Read without a time limit, begun before the line hangs up
//   hangup_then_wait  the same Read, begun after the line has hung up
// "hang up" is printed when the line should go down; the driver answers with a line once it has.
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

// Waits for the driver's answer to a request printed on its own line.
bool Ask(const char *request) {
  char line[16];
  printf("%s\n", request);
  fflush(stdout);
  return fgets(line, sizeof line, stdin) != nullptr;
}

void Report(const char *call, BOOL ok, DWORD count) {
  const DWORD error = ok ? 0 : GetLastError();
  printf("%s ok=%d count=%lu error=%lu\n", call, ok ? 1 : 0, static_cast<unsigned long>(count),
         static_cast<unsigned long>(error));
}

// The raw calls on a device whose far side has hung up, as the reader and the caller make them:
// the evidence of what a departure looks like to the library.
bool HangupCalls(uint8_t number) {
  char name[16];
  snprintf(name, sizeof name, "\\\\.\\COM%u", static_cast<unsigned>(number));
  HANDLE handle =
      CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    printf("open failed error=%lu\n", static_cast<unsigned long>(GetLastError()));
    return true;
  }
  COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 50, 50};  // a read returns at once with what is queued
  SetCommTimeouts(handle, &timeouts);
  SetCommMask(handle, EV_RXCHAR);
  if (!Ask("hang up")) return false;
  uint8_t buffer[64];
  DWORD count = 0;
  for (int i = 0; i < 2; ++i) {
    count = 0;
    BOOL ok = ReadFile(handle, buffer, sizeof buffer, &count, nullptr);
    Report("ReadFile", ok, count);
  }
  DWORD errors = 0;
  COMSTAT status;
  memset(&status, 0, sizeof status);
  Report("ClearCommError", ClearCommError(handle, &errors, &status), 0);
  DWORD modem = 0;
  Report("GetCommModemStatus", GetCommModemStatus(handle, &modem), 0);
  DWORD events = 0;
  Report("WaitCommEvent", WaitCommEvent(handle, &events, nullptr), events);
  const uint8_t nak = 0x15;
  count = 0;
  Report("WriteFile", WriteFile(handle, &nak, 1, &count, nullptr), count);
  CloseHandle(handle);
  return true;
}

// A caller's Read without a time limit while the line hangs up, before or after the Read begins:
// either way it must return, empty-handed.
bool ReadAcrossHangup(uint8_t number, bool hang_up_first) {
  SerialPort port;
  printf("open %d\n", OpenPort(port, number));
  uint8_t byte = 0;
  const uint32_t one = 1;
  DWORD start = 0;
  int got = 0;
  if (hang_up_first) {
    if (!Ask("hang up")) return false;
    start = GetTickCount();
    got = port.Read(one, &byte, INFINITE);
  } else {
    // The driver hangs up a moment after this line, while the Read below is waiting.
    printf("hang up soon\n");
    fflush(stdout);
    start = GetTickCount();
    got = port.Read(one, &byte, INFINITE);
  }
  printf("read %d ms=%lu\n", got, static_cast<unsigned long>(GetTickCount() - start));
  port.Close();
  return true;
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
    } else if (strcmp(argv[i], "hangup_calls") == 0) {
      if (!HangupCalls(number)) return 4;
    } else if (strcmp(argv[i], "wait_then_hangup") == 0) {
      if (!ReadAcrossHangup(number, false)) return 4;
    } else if (strcmp(argv[i], "hangup_then_wait") == 0) {
      if (!ReadAcrossHangup(number, true)) return 4;
    } else {
      printf("unknown step %s\n", argv[i]);
      return 2;
    }
    fflush(stdout);
  }
  printf("done\n");
  return 0;
}
