// The line trace's file, environment and clocks on Windows.
#include "platform/trace_file.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>

#include "platform/trace_file_backend.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {
namespace {

struct TraceFile {
  HANDLE handle;
};

HANDLE handle_of(TraceFileHandle file) {
  return static_cast<TraceFile *>(file)->handle;
}

// 100-ns intervals between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr uint64_t kEpochOffset100ns = 116444736000000000ull;

// FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction at the path is opened itself (and then
// refused), not followed. The quality of service flags keep a pipe server at the other end of a
// path from acting as this process: it may learn who the client is, no more.
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                             SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// "\\server\share", "\\.\pipe\x", "\\?\..." and their forms with '/', and the system's own
// "\??\" prefix: opening a share sends this user's credentials to its server, and the others
// name devices and pipes.
bool is_network_or_device_path(const char *path) {
  if (is_separator(path[0]) && is_separator(path[1])) return true;
  return path[0] == '\\' && path[1] == '?' && path[2] == '?' && path[3] == '\\';
}

// The reason to give when the open itself failed: what is at the path now, if it explains it.
TraceFileRefusal refusal_after_failed_open(const char *path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return TraceFileRefusal::kCannotOpen;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TraceFileRefusal::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TraceFileRefusal::kNotRegularFile;
  return TraceFileRefusal::kCannotOpen;
}

TraceFileRefusal check_open_file(HANDLE file) {
  // A character device (COM1, NUL) or a pipe opens like a file.
  if (::GetFileType(file) != FILE_TYPE_DISK) return TraceFileRefusal::kNotRegularFile;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file, &info)) return TraceFileRefusal::kCannotOpen;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TraceFileRefusal::kLink;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return TraceFileRefusal::kNotRegularFile;
  }
  // A second name is a hard link that someone may have made to a file of this user's elsewhere.
  if (info.nNumberOfLinks > 1) return TraceFileRefusal::kLink;
  return TraceFileRefusal::kNone;
}

// Opens and checks `path` (`disposition` OPEN_ALWAYS, or CREATE_NEW for a file that must be new).
// The handle, or INVALID_HANDLE_VALUE with the reason in `result`.
HANDLE open_checked(const char *path, DWORD disposition, TraceFileOpen *result) {
  *result = TraceFileOpen();
  if (is_network_or_device_path(path)) {
    result->refusal = TraceFileRefusal::kNetworkOrDevicePath;
    return INVALID_HANDLE_VALUE;
  }
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file, whoever
  // else appends. FILE_READ_DATA because LockFileEx wants read or write data access, and so that
  // the append can read the end of the file, to tell whether it ends inside a line.
  // FILE_SHARE_DELETE lets another handle rotate the file while this one has it.
  HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA | FILE_READ_DATA, kShareAll, nullptr,
                              disposition, kOpenFlags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    result->refusal = refusal_after_failed_open(path);
    if (result->refusal == TraceFileRefusal::kCannotOpen) result->system_error = error;
    return INVALID_HANDLE_VALUE;
  }
  result->refusal = check_open_file(file);
  if (result->refusal != TraceFileRefusal::kNone) {
    ::CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// The rotating append's lock: one byte far past any end the file reaches, since a Windows range
// lock also keeps other handles from writing the bytes it covers. Locks belong to the handle, so
// two handles of one process exclude each other as two processes do.
void set_lock_range(OVERLAPPED *range) {
  memset(range, 0, sizeof *range);
  range->Offset = 0xFFFFFFFEu;
  range->OffsetHigh = 0x7FFFFFFFu;
}

bool same_file(HANDLE file, const char *path, DWORD flags) {
  BY_HANDLE_FILE_INFORMATION open_file, named;
  if (is_network_or_device_path(path) || !::GetFileInformationByHandle(file, &open_file)) {
    return false;
  }
  HANDLE other = ::CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(other, &named) != FALSE;
  ::CloseHandle(other);
  return ok && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named.nFileIndexHigh &&
         open_file.nFileIndexLow == named.nFileIndexLow;
}

// A handle for an open file, or the reason it was refused.
TraceFileOpen handle_for(HANDLE handle, TraceFileOpen result) {
  if (handle == INVALID_HANDLE_VALUE) return result;
  result.file = new (std::nothrow) TraceFile{handle};
  if (result.file == nullptr) {
    ::CloseHandle(handle);
    result.refusal = TraceFileRefusal::kCannotOpen;
    result.system_error = ERROR_NOT_ENOUGH_MEMORY;
  }
  return result;
}

}  // namespace

bool read_environment(const char *name, char *out, size_t size) {
  if (size == 0 || size > 0x7FFFFFFF) return false;
  // The count returned is the length without the NUL when the value fits, else the size needed.
  const DWORD n = ::GetEnvironmentVariableA(name, out, static_cast<DWORD>(size));
  return n > 0 && n < size;
}

TraceFileOpen open_trace_file_checked(const char *path) {
  TraceFileOpen result;
  HANDLE handle = open_checked(path, OPEN_ALWAYS, &result);
  return handle_for(handle, result);
}

TraceFileOpen create_trace_file(const char *path) {
  TraceFileOpen result;
  HANDLE handle = open_checked(path, CREATE_NEW, &result);
  if (handle == INVALID_HANDLE_VALUE && result.system_error == ERROR_FILE_EXISTS) {
    return open_trace_file_checked(path);
  }
  return handle_for(handle, result);
}

TraceFileHandle open_trace_file(const char *path) {
  return open_trace_file_checked(path).file;
}

void close_trace_file(TraceFileHandle file) {
  if (file == nullptr) return;
  ::CloseHandle(handle_of(file));
  delete static_cast<TraceFile *>(file);
}

TraceWrite append_trace_text(TraceFileHandle file, const char *text, size_t length) {
  if (file == nullptr || length > 0x7FFFFFFF) return TraceWrite::kFailed;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(handle_of(file), text, static_cast<DWORD>(length), &written, nullptr);
  if (ok && written == length) return TraceWrite::kWritten;
  return written > 0 ? TraceWrite::kShort : TraceWrite::kFailed;
}

bool lock_trace_file(TraceFileHandle file) {
  OVERLAPPED range;
  set_lock_range(&range);
  return ::LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range) != FALSE;
}

void unlock_trace_file(TraceFileHandle file) {
  OVERLAPPED range;
  set_lock_range(&range);
  ::UnlockFileEx(handle_of(file), 0, 1, 0, &range);
}

bool trace_file_is_itself_at(TraceFileHandle file, const char *path) {
  return same_file(handle_of(file), path, kOpenFlags);
}

TraceFileState trace_file_state(TraceFileHandle file, const char *path) {
  const bool current = same_file(handle_of(file), path, kOpenFlags);
  return TraceFileState{current, current ? trace_file_size(file) : -1};
}

size_t read_trace_file_end(TraceFileHandle file, int64_t size, char *out, size_t room) {
  if (size <= 0 || room == 0 || room > 0x7FFFFFFF) return 0;
  const size_t want = static_cast<uint64_t>(size) < room ? static_cast<size_t>(size) : room;
  const uint64_t at = static_cast<uint64_t>(size) - want;
  OVERLAPPED where;
  memset(&where, 0, sizeof where);
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  DWORD got = 0;
  if (!::ReadFile(handle_of(file), out, static_cast<DWORD>(want), &got, &where)) return 0;
  return got;
}

TraceWrite append_trace_pieces(TraceFileHandle file, const TracePiece *pieces, size_t count) {
  // WriteFile takes one buffer: the pieces are gathered into one, as large as a trace text gets
  // (a line and a note); a longer text goes in one write per piece, still under the lock that
  // every writer of the file holds.
  char gathered[8192];
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length += pieces[i].length;
  if (length > sizeof gathered) {
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
      if (pieces[i].length == 0) continue;
      const TraceWrite piece = append_trace_text(file, pieces[i].bytes, pieces[i].length);
      if (piece != TraceWrite::kWritten) {
        return any || piece == TraceWrite::kShort ? TraceWrite::kShort : TraceWrite::kFailed;
      }
      any = true;
    }
    return TraceWrite::kWritten;
  }
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].length > 0) memcpy(gathered + at, pieces[i].bytes, pieces[i].length);
    at += pieces[i].length;
  }
  return append_trace_text(file, gathered, length);
}

bool move_to_rotated(const char *path, const char *rotated) {
  if (is_network_or_device_path(rotated)) return false;
  if (::MoveFileExA(path, rotated, MOVEFILE_REPLACE_EXISTING)) return true;
  // A file that some handle still has open cannot be replaced, even when every handle shares
  // delete access: a handle of another session that has not written since the last rotation
  // holds the rotated file. Such a file can still be renamed, and deleted under its new name (it
  // goes when its last handle closes), which frees the rotated name.
  const DWORD attributes = ::GetFileAttributesA(rotated);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return false;
  }
  char aside[MAX_PATH];
  const size_t length = strlen(rotated);
  // `rotated` + ".<process id>-<count>.old", both in hex.
  constexpr size_t kSuffix = 1 + 8 + 1 + 8 + 4;
  if (length + kSuffix + 1 > sizeof aside) return false;
  static std::atomic<uint32_t> count{0};
  const uint32_t parts[2] = {::GetCurrentProcessId(), ++count};
  const char separators[2] = {'.', '-'};
  memcpy(aside, rotated, length + 1);
  size_t at = length;
  for (int i = 0; i < 2; ++i) {
    aside[at++] = separators[i];
    for (int shift = 28; shift >= 0; shift -= 4) {
      aside[at++] = "0123456789abcdef"[(parts[i] >> shift) & 15];
    }
  }
  memcpy(aside + at, ".old", 5);
  if (!::MoveFileExA(rotated, aside, 0)) return false;
  ::DeleteFileA(aside);
  return ::MoveFileExA(path, rotated, 0) != FALSE;
}

void swap_trace_files(TraceFileHandle a, TraceFileHandle b) {
  TraceFile &first = *static_cast<TraceFile *>(a), &second = *static_cast<TraceFile *>(b);
  HANDLE handle = first.handle;
  first.handle = second.handle;
  second.handle = handle;
}

int64_t trace_file_size(TraceFileHandle file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (file == nullptr || !::GetFileInformationByHandle(handle_of(file), &info)) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                              info.nFileSizeLow);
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

bool absolute_path(const char *path, char *out, size_t size) {
  if (path == nullptr || path[0] == '\0' || size == 0 || size > 0x7FFFFFFF) return false;
  // The count returned is the length without the NUL when the path fits, else the size needed.
  const DWORD n = ::GetFullPathNameA(path, static_cast<DWORD>(size), out, nullptr);
  return n > 0 && n < size;
}

uint32_t trace_file_open_error(const TraceFileOpen &opened) {
  switch (opened.refusal) {
    case TraceFileRefusal::kNone:
      return 0;
    case TraceFileRefusal::kCannotOpen:
      return opened.system_error != 0 ? opened.system_error : ERROR_GEN_FAILURE;
    case TraceFileRefusal::kLink:
      return ERROR_CANT_RESOLVE_FILENAME;
    case TraceFileRefusal::kNotRegularFile:
      return ERROR_ACCESS_DENIED;  // what CreateFileA gives a folder opened for writing
    case TraceFileRefusal::kNetworkOrDevicePath:
      return ERROR_BAD_PATHNAME;
    case TraceFileRefusal::kOwnedByOther:
    case TraceFileRefusal::kWritableByOthers:
      return ERROR_ACCESS_DENIED;
  }
  return ERROR_GEN_FAILURE;
}

uint32_t path_too_long_error() {
  return ERROR_FILENAME_EXCED_RANGE;
}

void program_name(char *out, size_t size) {
  if (size == 0) return;
  char path[MAX_PATH + 1];
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) {
    snprintf(out, size, "?");
    return;
  }
  path[n] = '\0';
  const char *name = path;
  for (const char *c = path; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
  }
  snprintf(out, size, "%s", name);
}

}  // namespace platform
}  // namespace pdvkit
