// A regular file read whole within a size bound, through POSIX descriptors.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/bounded_file.h"
#include "platform/posix/retry.h"

namespace pdvkit_tools {

// Opens the path, judges it through the descriptor, then appends it to the text in chunks until
// end of file. The result doubles as the loop's condition, so a failed check skips the reading and
// still reaches the one close.
FileRead read_bounded_file(const std::string &path, size_t limit, std::string *text,
                           unsigned long *system_error) {
  unsigned long ignored = 0;
  unsigned long &error = system_error != nullptr ? *system_error : ignored;
  error = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = static_cast<unsigned long>(errno);
    return FileRead::kCannotRead;
  }
  struct stat st;
  FileRead result = FileRead::kOk;
  if (fstat(fd, &st) != 0) {
    error = static_cast<unsigned long>(errno);
    result = FileRead::kCannotRead;
  } else if (!S_ISREG(st.st_mode)) {
    result = FileRead::kNotRegular;
  } else if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) {
    result = FileRead::kTooLarge;
  }
  // The text may already hold something; the limit applies only to what is appended after this
  // point.
  const size_t start = text->size();
  if (result == FileRead::kOk) text->reserve(start + static_cast<size_t>(st.st_size));
  char chunk[65536];
  while (result == FileRead::kOk) {
    const ssize_t n =
        pdvkit::platform::retry_on_eintr([&] { return read(fd, chunk, sizeof chunk); });
    if (n < 0) {
      error = static_cast<unsigned long>(errno);
      result = FileRead::kCannotRead;
    } else if (n == 0) {
      // Tested before appending: with a limit of 10 and 8 bytes read, a chunk of 3 is refused and
      // the 8 stay.
      break;
    } else if (text->size() - start + static_cast<size_t>(n) > limit) {
      result = FileRead::kTooLarge;  // it grew while being read
    } else {
      text->append(chunk, static_cast<size_t>(n));
    }
  }
  // By now errno has been copied out, so close cannot overwrite the error reported.
  close(fd);
  return result;
}

}  // namespace pdvkit_tools
