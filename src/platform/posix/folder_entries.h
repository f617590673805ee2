// The names in a folder, for the walks of /sys, /dev and /proc.
#ifndef PDVKIT_PLATFORM_POSIX_FOLDER_ENTRIES_H_
#define PDVKIT_PLATFORM_POSIX_FOLDER_ENTRIES_H_

#include <string>
#include <vector>

namespace pdvkit {
namespace platform {

// The names of `folder`'s entries but those that begin with a dot, sorted byte by byte; none when
// the folder cannot be read. May throw std::bad_alloc.
std::vector<std::string> folder_entries(const std::string &folder);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_POSIX_FOLDER_ENTRIES_H_
