// The line trace's file, environment and clocks on Linux.
#include "platform/trace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "platform/posix/retry.h"
#include "platform/trace_file_backend.h"

namespace pdvkit {
namespace platform {
namespace {

struct TraceFile {
  int fd;
  // The open file's identity, read once: the path is the same file while it names these.
  dev_t device;
  ino_t inode;
};

int fd_of(TraceFileHandle file) {
  return static_cast<TraceFile *>(file)->fd;
}

// The reason to give when the open itself failed: what is at the path now, if it explains it.
TraceFileRefusal refusal_after_failed_open(const char *path) {
  struct stat named;
  if (lstat(path, &named) != 0) return TraceFileRefusal::kCannotOpen;
  if (S_ISLNK(named.st_mode)) return TraceFileRefusal::kLink;
  if (!S_ISREG(named.st_mode)) return TraceFileRefusal::kNotRegularFile;
  return TraceFileRefusal::kCannotOpen;
}

// The checks on the open file; the earlier look at the path only spares a device the open.
TraceFileRefusal check_open_file(int fd, bool *readable_by_others) {
  struct stat st;
  if (fstat(fd, &st) != 0) return TraceFileRefusal::kCannotOpen;
  if (!S_ISREG(st.st_mode)) return TraceFileRefusal::kNotRegularFile;
  // A second name is a hard link that someone may have made to a file of this user's elsewhere.
  if (st.st_nlink > 1) return TraceFileRefusal::kLink;
  if (st.st_uid != geteuid()) return TraceFileRefusal::kOwnedByOther;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return TraceFileRefusal::kWritableByOthers;
  *readable_by_others = (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
  return TraceFileRefusal::kNone;
}

// Opens and checks `path`; the descriptor, or -1 with the reason in `result`.
int open_checked(const char *path, int extra_flags, TraceFileOpen *result) {
  *result = TraceFileOpen();
  struct stat named;
  if (lstat(path, &named) == 0) {
    // Opening a device can act on it (a serial port raises its modem lines), so what is plainly
    // not a file is not opened at all.
    if (S_ISLNK(named.st_mode)) {
      result->refusal = TraceFileRefusal::kLink;
      return -1;
    }
    if (!S_ISREG(named.st_mode)) {
      result->refusal = TraceFileRefusal::kNotRegularFile;
      return -1;
    }
  }
  // O_RDWR: the append reads the end of the file, to tell whether it ends inside a line.
  // O_NOFOLLOW: a link put at the path is not followed. O_NONBLOCK: a FIFO that replaced the file
  // since the look above fails the open (no reader) or opens at once, and is then refused; a
  // blocking open would wait for a reader for ever. O_APPEND makes each write land whole at the
  // end, whoever else appends. The mode applies when the file is created.
  const int fd = open(
      path,
      O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extra_flags,
      0600);
  if (fd < 0) {
    const int error = errno;
    result->refusal = refusal_after_failed_open(path);
    if (result->refusal == TraceFileRefusal::kCannotOpen) {
      result->system_error = static_cast<uint32_t>(error);
    }
    return -1;
  }
  result->refusal = check_open_file(fd, &result->readable_by_others);
  if (result->refusal != TraceFileRefusal::kNone) {
    close(fd);
    return -1;
  }
  // Not needed for a regular file on a local disk; a network file system may honour it.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The handle of an open descriptor, or the reason it was refused.
TraceFileOpen handle_of_descriptor(int fd, TraceFileOpen result) {
  if (fd < 0) return result;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    result.refusal = TraceFileRefusal::kCannotOpen;
    result.system_error = static_cast<uint32_t>(errno);
    return result;
  }
  result.file = new (std::nothrow) TraceFile{fd, st.st_dev, st.st_ino};
  if (result.file == nullptr) {
    close(fd);
    result.refusal = TraceFileRefusal::kCannotOpen;
    result.system_error = ENOMEM;
  }
  return result;
}

}  // namespace

bool read_environment(const char *name, char *out, size_t size) {
  // secure_getenv reads nothing in a program that runs with more privilege than its caller.
  const char *value = secure_getenv(name);
  if (value == nullptr || value[0] == '\0') return false;
  const size_t length = strlen(value);
  if (length >= size) return false;
  memcpy(out, value, length + 1);
  return true;
}

TraceFileOpen open_trace_file_checked(const char *path) {
  TraceFileOpen result;
  const int fd = open_checked(path, 0, &result);
  return handle_of_descriptor(fd, result);
}

TraceFileOpen create_trace_file(const char *path) {
  TraceFileOpen result;
  const int fd = open_checked(path, O_EXCL, &result);
  if (fd < 0 && result.system_error == EEXIST) return open_trace_file_checked(path);
  return handle_of_descriptor(fd, result);
}

TraceFileHandle open_trace_file(const char *path) {
  return open_trace_file_checked(path).file;
}

void close_trace_file(TraceFileHandle file) {
  if (file == nullptr) return;
  close(fd_of(file));
  delete static_cast<TraceFile *>(file);
}

TraceWrite append_trace_text(TraceFileHandle file, const char *text, size_t length) {
  if (file == nullptr) return TraceWrite::kFailed;
  const ssize_t n = retry_on_eintr([&] { return write(fd_of(file), text, length); });
  if (n == static_cast<ssize_t>(length)) return TraceWrite::kWritten;
  return n > 0 ? TraceWrite::kShort : TraceWrite::kFailed;
}

// flock locks the open file, not the process: two handles of one process exclude each other as
// two processes do.
bool lock_trace_file(TraceFileHandle file) {
  return retry_on_eintr([&] { return flock(fd_of(file), LOCK_EX); }) == 0;
}

void unlock_trace_file(TraceFileHandle file) {
  flock(fd_of(file), LOCK_UN);
}

bool trace_file_is_itself_at(TraceFileHandle file, const char *path) {
  return trace_file_state(file, path).current;
}

TraceFileState trace_file_state(TraceFileHandle file, const char *path) {
  // One look at the path tells both: while it names the open file itself (not a link to it), its
  // size is the open file's.
  const TraceFile &open_file = *static_cast<TraceFile *>(file);
  struct stat named;
  if (lstat(path, &named) != 0) return TraceFileState{false, -1};
  const bool current =
      S_ISREG(named.st_mode) && named.st_dev == open_file.device && named.st_ino == open_file.inode;
  return TraceFileState{current, current ? static_cast<int64_t>(named.st_size) : -1};
}

size_t read_trace_file_end(TraceFileHandle file, int64_t size, char *out, size_t room) {
  if (size <= 0 || room == 0) return 0;
  const size_t want = static_cast<uint64_t>(size) < room ? static_cast<size_t>(size) : room;
  const ssize_t n = retry_on_eintr([&] {
    return pread(fd_of(file), out, want, static_cast<off_t>(size) - static_cast<off_t>(want));
  });
  return n > 0 ? static_cast<size_t>(n) : 0;
}

TraceWrite append_trace_pieces(TraceFileHandle file, const TracePiece *pieces, size_t count) {
  if (file == nullptr) return TraceWrite::kFailed;
  struct iovec parts[4];
  int used = 0;
  size_t length = 0;
  for (size_t i = 0; i < count && used < 4; ++i) {
    if (pieces[i].length == 0) continue;
    parts[used].iov_base = const_cast<char *>(pieces[i].bytes);
    parts[used].iov_len = pieces[i].length;
    length += pieces[i].length;
    ++used;
  }
  if (used == 1)
    return append_trace_text(file, static_cast<const char *>(parts[0].iov_base), length);
  const ssize_t n = retry_on_eintr([&] { return writev(fd_of(file), parts, used); });
  if (n == static_cast<ssize_t>(length)) return TraceWrite::kWritten;
  return n > 0 ? TraceWrite::kShort : TraceWrite::kFailed;
}

bool move_to_rotated(const char *path, const char *rotated) {
  // rename replaces a file or a link at `rotated` (never what a link leads to), not a folder.
  return rename(path, rotated) == 0;
}

void swap_trace_files(TraceFileHandle a, TraceFileHandle b) {
  TraceFile &first = *static_cast<TraceFile *>(a), &second = *static_cast<TraceFile *>(b);
  const TraceFile held = first;
  first = second;
  second = held;
}

int64_t trace_file_size(TraceFileHandle file) {
  struct stat st;
  if (file == nullptr || fstat(fd_of(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

uint64_t wall_clock_us() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

LocalTime local_time(uint64_t wall_us) {
  const time_t seconds = static_cast<time_t>(wall_us / 1000000u);
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) memset(&local, 0, sizeof local);
  return LocalTime{
      static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
      static_cast<unsigned>(local.tm_mday),        static_cast<unsigned>(local.tm_hour),
      static_cast<unsigned>(local.tm_min),         static_cast<unsigned>(local.tm_sec)};
}

uint32_t process_id() {
  return static_cast<uint32_t>(getpid());
}

bool absolute_path(const char *path, char *out, size_t size) {
  if (path == nullptr || size == 0) return false;
  int n;
  if (path[0] == '/') {
    n = snprintf(out, size, "%s", path);
  } else {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr) return false;
    n = snprintf(out, size, "%s%s%s", folder, strcmp(folder, "/") == 0 ? "" : "/", path);
  }
  return n > 0 && static_cast<size_t>(n) < size;
}

uint32_t trace_file_open_error(const TraceFileOpen &opened) {
  switch (opened.refusal) {
    case TraceFileRefusal::kNone:
      return 0;
    case TraceFileRefusal::kCannotOpen:
      return opened.system_error != 0 ? opened.system_error : static_cast<uint32_t>(EIO);
    case TraceFileRefusal::kLink:
      return ELOOP;
    case TraceFileRefusal::kNotRegularFile:
    case TraceFileRefusal::kNetworkOrDevicePath:
      return EINVAL;
    case TraceFileRefusal::kOwnedByOther:
    case TraceFileRefusal::kWritableByOthers:
      return EPERM;
  }
  return EIO;
}

uint32_t path_too_long_error() {
  return ENAMETOOLONG;
}

void program_name(char *out, size_t size) {
  if (size == 0) return;
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    snprintf(out, size, "?");
    return;
  }
  path[n] = '\0';
  const char *slash = strrchr(path, '/');
  snprintf(out, size, "%s", slash != nullptr ? slash + 1 : path);
}

}  // namespace platform
}  // namespace pdvkit
