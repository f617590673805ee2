// A file read whole into memory, only when it is a regular file within a size bound: /dev/zero
// or a FIFO cannot make the reader read without end or wait for ever. The file is opened without
// blocking and checked through the open descriptor, so what is checked is what is read.
#ifndef PDVKIT_TOOLS_COMMON_BOUNDED_FILE_H_
#define PDVKIT_TOOLS_COMMON_BOUNDED_FILE_H_

#include <stddef.h>

#include <string>

namespace pdvkit_tools {

enum class FileRead { kOk, kCannotRead, kNotRegular, kTooLarge };

// Appends the file at `path` to *text when it is a regular file of at most `limit` bytes (one
// that grows past it while being read is refused too). On a failure *text holds what was read,
// and for kCannotRead *system_error (when given) the system's error: errno, or GetLastError() on
// Windows.
FileRead read_bounded_file(const std::string &path, size_t limit, std::string *text,
                           unsigned long *system_error = nullptr);

// "cannot be read", "is not a regular file", "is larger than LIMIT bytes" (empty for kOk).
std::string file_read_problem(FileRead result, size_t limit);

}  // namespace pdvkit_tools

#endif  // PDVKIT_TOOLS_COMMON_BOUNDED_FILE_H_
