// A regular file read whole within a size bound: what a refusal is called. The read itself is in
// posix/ and win32/.
#include "common/bounded_file.h"

namespace pdvkit_tools {

std::string file_read_problem(FileRead result, size_t limit) {
  constexpr size_t kMegabyte = size_t{1} << 20;
  switch (result) {
    case FileRead::kOk:
      return "";
    case FileRead::kCannotRead:
      return "cannot be read";
    case FileRead::kNotRegular:
      return "is not a regular file";
    case FileRead::kTooLarge:
      return limit % kMegabyte == 0 ? "is larger than " + std::to_string(limit / kMegabyte) + " MB"
                                    : "is larger than " + std::to_string(limit) + " bytes";
  }
  return "";
}

}  // namespace pdvkit_tools
