// The names in a folder, sorted.
#include "platform/posix/folder_entries.h"

#include <dirent.h>

#include <algorithm>

namespace pdvkit {
namespace platform {

// Copies names out of the directory stream, whose entry the next readdir may overwrite, then sorts
// them.
std::vector<std::string> folder_entries(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent *e = readdir(dir)) {
    // The test also drops "." and "..".
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  closedir(dir);
  // Byte order puts ttyS10 before ttyS2.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
}  // namespace pdvkit
