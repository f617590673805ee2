// errno of a failed tty open to the open's reason, in words that say what would help; the
// system's error names; the names a host gives a device.
#include "platform/posix/open_errors.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bounded_format.h"
#include "platform/device_open.h"
#include "platform/posix/node_access.h"

namespace pdvkit {
namespace platform {
namespace {

// Turns the errno of a failed tty open into a reason, a code and a line of advice, and hands the
// three to record_open_failure. The errno alone picks a first reason; the step that failed may
// then override it, and for a missing, refused or non-terminal node the path is looked at again to
// word the detail. That second look describes the node as it is now, which may differ from what
// the open met. The remaining functions resolve a device name through its links and read, clear
// and name the system's last error.
struct ErrorName {
  int code;
  const char *name;
};

// The names of the errors an open can meet. EWOULDBLOCK is EAGAIN on Linux.
constexpr ErrorName kErrorNames[] = {
    {EPERM, "EPERM"},         {ENOENT, "ENOENT"},
    {EINTR, "EINTR"},         {EIO, "EIO"},
    {ENXIO, "ENXIO"},         {EAGAIN, "EAGAIN"},
    {ENOMEM, "ENOMEM"},       {EACCES, "EACCES"},
    {EBUSY, "EBUSY"},         {ENODEV, "ENODEV"},
    {ENOTDIR, "ENOTDIR"},     {EISDIR, "EISDIR"},
    {EINVAL, "EINVAL"},       {ENFILE, "ENFILE"},
    {EMFILE, "EMFILE"},       {ENOTTY, "ENOTTY"},
    {ETXTBSY, "ETXTBSY"},     {EROFS, "EROFS"},
    {ELOOP, "ELOOP"},         {ENAMETOOLONG, "ENAMETOOLONG"},
    {EOVERFLOW, "EOVERFLOW"}, {EFAULT, "EFAULT"},
};

// Those of a connection to a device server.
constexpr ErrorName kNetworkErrorNames[] = {
    {ECONNREFUSED, "ECONNREFUSED"},   {ECONNRESET, "ECONNRESET"},     {ETIMEDOUT, "ETIMEDOUT"},
    {EHOSTUNREACH, "EHOSTUNREACH"},   {ENETUNREACH, "ENETUNREACH"},   {EPIPE, "EPIPE"},
    {EADDRNOTAVAIL, "EADDRNOTAVAIL"}, {ECONNABORTED, "ECONNABORTED"}, {ECANCELED, "ECANCELED"},
};

// The name of `code` in `table`, or null.
template <size_t N>
const char *name_in(const ErrorName (&table)[N], uint32_t code) {
  // A linear search; comparing as uint32_t matches the unsigned form in which codes are recorded.
  for (const ErrorName &known : table) {
    if (static_cast<uint32_t>(known.code) == code) return known.name;
  }
  return nullptr;
}

// The errno alone decides here, so record_tty_open_failure corrects the result where the step says
// more. Codes without a case, such as ELOOP or EINVAL, become kOther.
OpenReason reason_for(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    // EIO counts as a missing device because a node with no working hardware behind it answers so;
    // not_found_detail has its own words for it.
    case EIO:
      return OpenReason::kNotFound;
    case EACCES:
    case EPERM:
      return OpenReason::kAccessDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return OpenReason::kBusy;
    case ENOTTY:
    case EISDIR:
      return OpenReason::kNotSerial;
    case ENAMETOOLONG:
      return OpenReason::kBadArgument;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return OpenReason::kNoResources;
    default:
      return OpenReason::kOther;
  }
}

// What is at `path` when it is not a terminal.
const char *kind_of(const char *path) {
  // stat follows links, so a link to a plain file is described as a plain file. A character device
  // matches none of the tests and reaches the last line.
  struct stat st;
  if (stat(path, &st) != 0) return "it";
  if (S_ISREG(st.st_mode)) return "it is a plain file";
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (S_ISFIFO(st.st_mode)) return "it is a FIFO";
  if (S_ISSOCK(st.st_mode)) return "it is a socket";
  if (S_ISBLK(st.st_mode)) return "it is a block device";
  return "it is a device that is not a terminal";
}

// The detail of a missing device: a link whose target is gone says so.
void not_found_detail(const char *path, int error, char *out, size_t size) {
  struct stat named;
  char target[PATH_MAX];
  // readlink writes no NUL, so one byte is kept back for the one added at target[n].
  const ssize_t n = readlink(path, target, sizeof target - 1);
  // ENOENT with an lstat that succeeds means the link itself exists and its target does not, as
  // when /dev/pad still points to an unplugged ttyUSB0.
  if (error == ENOENT && lstat(path, &named) == 0 && S_ISLNK(named.st_mode) && n > 0) {
    target[n] = '\0';
    format_cut(out, size, "it is a link to %s, which is not there: is the pad plugged in?", target);
  } else if (error == EIO) {
    format_cut(out, size,
               "nothing answers behind this node (a legacy serial port without a UART, or a device "
               "that has gone)");
  } else if (error == ENXIO || error == ENODEV) {
    format_cut(out, size, "the node has no device behind it: is the pad plugged in?");
  } else {
    format_cut(out, size, "is the pad plugged in, and is this its name?");
  }
}

void access_detail(const char *path, char *out, size_t size) {
  NodeAccess access{};
  if (!node_access_at(path, &access)) {
    format_cut(out, size, "a folder on its path may not be searched");
  } else if (access.accessible) {
    // The mode bits allow the open, yet it was refused, so the cause must lie outside what
    // judge_node_access looks at.
    format_cut(
        out, size,
        "its permission bits let this user in, so an access list or a security module refused "
        "it");
  } else {
    format_cut(out, size, "%s", access.reason);
  }
}

}  // namespace

// `error` is a copy of errno, so the stat and readlink calls made for the detail cannot disturb
// the code that is recorded.
void record_tty_open_failure(const char *path, TtyOpenStep step, int error) {
  char detail[kOpenMessageSize] = "";
  OpenReason reason = reason_for(error);
  uint32_t code = static_cast<uint32_t>(error);
  if (step == TtyOpenStep::kLock && error == EWOULDBLOCK) {
    // The lock is this library's way of holding a port: a held lock is the port in use, and is
    // reported with the same code as a tty held in exclusive mode.
    reason = OpenReason::kBusy;
    code = EBUSY;
    format_cut(detail, sizeof detail, "another open of it through this library holds its lock");
  } else if (step == TtyOpenStep::kTerminal) {
    reason = OpenReason::kNotSerial;
    // The step settles the matter whatever errno was left, so reason and code are set to agree
    // with each other.
    code = ENOTTY;
    format_cut(detail, sizeof detail, "%s", kind_of(path));
  } else if (step == TtyOpenStep::kOther && reason == OpenReason::kOther) {
    format_cut(detail, sizeof detail, "the tty did not take its exclusive mode");
  } else {
    switch (reason) {
      case OpenReason::kNotFound:
        not_found_detail(path, error, detail, sizeof detail);
        break;
      case OpenReason::kAccessDenied:
        access_detail(path, detail, sizeof detail);
        break;
      case OpenReason::kBusy:
        format_cut(detail, sizeof detail,
                   "another program holds it in exclusive mode (TIOCEXCL); programs that open it "
                   "without locking it are not seen");
        break;
      case OpenReason::kNotSerial:
        format_cut(detail, sizeof detail, "%s", kind_of(path));
        break;
      case OpenReason::kBadArgument:
        format_cut(detail, sizeof detail, "the path is too long");
        break;
      // kNoResources and kOther leave the detail empty.
      default:
        break;
    }
  }
  record_open_failure(reason, code, detail);
}

bool resolve_device_name(const char *name, char *out, size_t size) {
  char resolved[PATH_MAX];
  // A name that already is its own resolved path gives false, since there is no second name to
  // report.
  if (name == nullptr || realpath(name, resolved) == nullptr || strcmp(resolved, name) == 0) {
    return false;
  }
  const int n = snprintf(out, size, "%s", resolved);
  // snprintf returns the length the full text needs, so a cut result is refused: "/dev/ttyUSB0"
  // has 12 characters and needs a size of at least 13.
  return n > 0 && static_cast<size_t>(n) < size;
}

bool com_names_beyond_port_range() {
  return false;
}

void system_error_name(uint32_t code, char *out, size_t size) {
  const char *name = name_in(kErrorNames, code);
  if (name == nullptr) name = name_in(kNetworkErrorNames, code);
  if (name != nullptr) {
    format_cut(out, size, "%s", name);
    return;
  }
  // A code in neither table is still reported, by number: 200 gives "errno 200".
  format_cut(out, size, "errno %u", static_cast<unsigned>(code));
}

// Must be called before anything else that can change errno on this thread.
uint32_t last_system_error() {
  return static_cast<uint32_t>(errno);
}

// Successful calls need not reset errno, so without this a later last_system_error could return
// the code of an older failure.
void clear_system_error() {
  errno = 0;
}

}  // namespace platform
}  // namespace pdvkit
