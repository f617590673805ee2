// The line trace's file, environment and clocks on Linux.
#include "platform/trace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <new>

namespace pdvkit {
namespace platform {
namespace {

struct TraceFile {
  int fd;
};

int fd_of(TraceFileHandle file) {
  return static_cast<TraceFile *>(file)->fd;
}

}  // namespace

bool read_environment(const char *name, char *out, size_t size) {
  const char *value = getenv(name);
  if (value == nullptr || value[0] == '\0') return false;
  const size_t length = strlen(value);
  if (length >= size) return false;
  memcpy(out, value, length + 1);
  return true;
}

TraceFileHandle open_trace_file(const char *path) {
  // O_APPEND makes each write land whole at the end, whoever else appends. The mode applies when
  // the file is created; an existing file keeps its own.
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);  // a trace goes into a plain file, never into a device or a FIFO
    return nullptr;
  }
  TraceFile *file = new (std::nothrow) TraceFile{fd};
  if (file == nullptr) close(fd);
  return file;
}

void close_trace_file(TraceFileHandle file) {
  if (file == nullptr) return;
  close(fd_of(file));
  delete static_cast<TraceFile *>(file);
}

bool append_to_trace_file(TraceFileHandle file, const char *text, size_t length) {
  if (file == nullptr) return false;
  ssize_t n;
  do {
    n = write(fd_of(file), text, length);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(length);
}

int64_t trace_file_size(TraceFileHandle file) {
  struct stat st;
  if (file == nullptr || fstat(fd_of(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool trace_file_is_at(TraceFileHandle file, const char *path) {
  struct stat open_file, named;
  if (file == nullptr || fstat(fd_of(file), &open_file) != 0 || stat(path, &named) != 0) {
    return false;
  }
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool replace_file(const char *from, const char *to) {
  return rename(from, to) == 0;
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

}  // namespace platform
}  // namespace pdvkit
