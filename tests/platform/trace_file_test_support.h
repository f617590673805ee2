// What the trace file tests share: a folder of their own, and the results printed by name.
#ifndef PDVKIT_TESTS_PLATFORM_TRACE_FILE_TEST_SUPPORT_H_
#define PDVKIT_TESTS_PLATFORM_TRACE_FILE_TEST_SUPPORT_H_

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/trace_file.h"

namespace pdvkit {

// A folder of its own for one test, removed with all it holds when the test ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("pdvkit_") + test->test_suite_name() + "_" + test->name() + "_" +
                       std::to_string(platform::process_id());
    for (char &c : name) {
      if (c == '/') c = '_';  // a parameterised test's name has one
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  std::string file(const std::string &name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

namespace platform {

inline void PrintTo(TraceFileRefusal refusal, std::ostream *out) {
  *out << '"' << trace_file_refusal_text(refusal) << '"';
}
inline void PrintTo(TraceWrite write, std::ostream *out) {
  static const char *const kNames[] = {"written", "short", "failed"};
  *out << kNames[static_cast<int>(write)];
}
inline void PrintTo(TraceRotation rotation, std::ostream *out) {
  static const char *const kNames[] = {"none", "rotated", "followed", "cannot rotate",
                                       "cannot follow"};
  *out << kNames[static_cast<int>(rotation)];
}

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_TESTS_PLATFORM_TRACE_FILE_TEST_SUPPORT_H_
