// The line trace's file, environment and clocks on Windows.
#include "platform/trace_file.h"

#include <string.h>

#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {
namespace {

HANDLE handle_of(TraceFileHandle file) {
  return static_cast<HANDLE>(file);
}

// 100-ns intervals between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr uint64_t kEpochOffset100ns = 116444736000000000ull;

}  // namespace

bool read_environment(const char *name, char *out, size_t size) {
  if (size == 0 || size > 0x7FFFFFFF) return false;
  // The count returned is the length without the NUL when the value fits, else the size needed.
  const DWORD n = ::GetEnvironmentVariableA(name, out, static_cast<DWORD>(size));
  return n > 0 && n < size;
}

TraceFileHandle open_trace_file(const char *path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file, whoever
  // else appends. FILE_SHARE_DELETE lets another process rotate the file while this one has it.
  HANDLE file =
      ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return nullptr;
  }
  return file;
}

void close_trace_file(TraceFileHandle file) {
  if (file != nullptr) ::CloseHandle(handle_of(file));
}

bool append_to_trace_file(TraceFileHandle file, const char *text, size_t length) {
  if (file == nullptr || length > 0x7FFFFFFF) return false;
  DWORD written = 0;
  return ::WriteFile(handle_of(file), text, static_cast<DWORD>(length), &written, nullptr) &&
         written == length;
}

int64_t trace_file_size(TraceFileHandle file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (file == nullptr || !::GetFileInformationByHandle(handle_of(file), &info)) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                              info.nFileSizeLow);
}

bool trace_file_is_at(TraceFileHandle file, const char *path) {
  BY_HANDLE_FILE_INFORMATION open_file, named;
  if (file == nullptr || !::GetFileInformationByHandle(handle_of(file), &open_file)) return false;
  HANDLE other = ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(other, &named) != FALSE;
  ::CloseHandle(other);
  return ok && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named.nFileIndexHigh &&
         open_file.nFileIndexLow == named.nFileIndexLow;
}

bool replace_file(const char *from, const char *to) {
  return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

uint64_t wall_clock_us() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return ticks < kEpochOffset100ns ? 0 : (ticks - kEpochOffset100ns) / 10u;
}

LocalTime local_time(uint64_t wall_us) {
  const uint64_t ticks = wall_us * 10u + kEpochOffset100ns;
  FILETIME utc, local;
  utc.dwLowDateTime = static_cast<DWORD>(ticks);
  utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME t;
  memset(&t, 0, sizeof t);
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &t)) {
    memset(&t, 0, sizeof t);
  }
  return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

uint32_t process_id() {
  return ::GetCurrentProcessId();
}

}  // namespace platform
}  // namespace pdvkit
