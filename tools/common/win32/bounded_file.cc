// A regular file read whole within a size bound, through a Win32 handle: only a disk file is
// read (GetFileType), never a pipe, a console or a device such as NUL or COM1, and its size is
// checked through the same handle before a byte is read.
#include <windows.h>

#include "common/bounded_file.h"

namespace pdvkit_tools {

FileRead read_bounded_file(const std::string &path, size_t limit, std::string *text,
                           unsigned long *system_error) {
  unsigned long ignored = 0;
  unsigned long &error = system_error != nullptr ? *system_error : ignored;
  error = 0;
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return FileRead::kCannotRead;
  }
  FileRead result = FileRead::kOk;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  if (GetFileType(file) != FILE_TYPE_DISK) {
    result = FileRead::kNotRegular;
  } else if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    error = GetLastError();
    result = FileRead::kCannotRead;
  } else if (high != 0 || low > limit) {
    result = FileRead::kTooLarge;
  }
  const size_t start = text->size();
  char chunk[65536];
  while (result == FileRead::kOk) {
    DWORD n = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
      error = GetLastError();
      result = FileRead::kCannotRead;
    } else if (n == 0) {
      break;
    } else if (text->size() - start + n > limit) {
      result = FileRead::kTooLarge;  // it grew while being read
    } else {
      text->append(chunk, n);
    }
  }
  CloseHandle(file);
  return result;
}

}  // namespace pdvkit_tools
