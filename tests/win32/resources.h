/* What a host can see of the resources a pad holds: the threads of its process and the value the
 * next handle gets. The system hands out the lowest free handle value, so a handle left open
 * shows as a higher value for the next one. (Wine's GetProcessHandleCount reports 0.) */
#ifndef PDVKIT_TESTS_WIN32_RESOURCES_H_
#define PDVKIT_TESTS_WIN32_RESOURCES_H_

#define WIN32_LEAN_AND_MEAN
#include <tlhelp32.h>
#include <windows.h>

static unsigned long process_thread_count(void) {
  unsigned long count = 0;
  DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  entry.dwSize = sizeof entry;
  if (Thread32First(snapshot, &entry)) {
    do {
      if (entry.th32OwnerProcessID == self) ++count;
      entry.dwSize = sizeof entry;
    } while (Thread32Next(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return count;
}

static unsigned long next_handle_value(void) {
  HANDLE probe = CreateEventA(NULL, FALSE, FALSE, NULL);
  unsigned long value = (unsigned long)(ULONG_PTR)probe;
  if (probe != NULL) CloseHandle(probe);
  return value;
}

#endif /* PDVKIT_TESTS_WIN32_RESOURCES_H_ */
