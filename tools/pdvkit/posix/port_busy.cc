// pdvkit ports on Linux: whether another program holds a port, from /proc.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform.h"
#include "platform/posix/folder_entries.h"

namespace pdvkit_cli {

using pdvkit::platform::folder_entries;

// Whether a process holds the device open, from the links in /proc/*/fd; unknown when some
// process's descriptors cannot be read and none of the readable ones is the device. Under
// PDVKIT_PORTS_ROOT (the tests' fake tree, which the library lists as well) its proc/ is read.
int port_busy(const std::string &device) {
  const char *fake = secure_getenv("PDVKIT_PORTS_ROOT");
  const std::string proc = std::string(fake != nullptr ? fake : "") + "/proc";
  bool all_read = true;
  const std::string self = std::to_string(getpid());
  for (const std::string &pid : folder_entries(proc)) {
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    std::string fd_folder = proc;
    fd_folder.append("/").append(pid).append("/fd");
    DIR *dir = opendir(fd_folder.c_str());
    if (dir == nullptr) {
      all_read = false;
      continue;
    }
    bool found = false;
    while (const dirent *e = readdir(dir)) {
      char target[PATH_MAX];
      const ssize_t n = readlink((fd_folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == device) found = true;
    }
    closedir(dir);
    if (found) return 1;
  }
  return all_read ? 0 : -1;
}

}  // namespace pdvkit_cli
