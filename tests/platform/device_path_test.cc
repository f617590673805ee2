// COM port numbers to device paths, from the environment or the legacy serial ports.
#include "platform/posix/device_path.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

namespace {

using pdvkit::platform::device_path;

// Sets or clears PDVKIT_COM<port> for the life of the object.
class ComVariable {
 public:
  ComVariable(unsigned port, const char *value) : name_("PDVKIT_COM" + std::to_string(port)) {
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ~ComVariable() { unsetenv(name_.c_str()); }

 private:
  std::string name_;
};

TEST(DevicePath, FromTheEnvironmentOrTheLegacyPorts) {
  const struct {
    const char *variable;  // null: not set
    const char *path;      // null: no device
    unsigned port;
  } rows[] = {
      {nullptr, "/dev/ttyS0", 1},
      {nullptr, "/dev/ttyS3", 4},
      {nullptr, "/dev/ttyS254", 255},
      {nullptr, nullptr, 0},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", 1},
      {"/dev/pts/7", "/dev/pts/7", 0},
      {"", "/dev/ttyS1", 2},  // empty counts as not set
  };
  for (const auto &row : rows) {
    ComVariable variable(row.port, row.variable);
    char path[64] = "untouched";
    EXPECT_EQ(device_path(static_cast<uint8_t>(row.port), path, sizeof path), row.path != nullptr)
        << row.port;
    if (row.path != nullptr) {
      EXPECT_STREQ(path, row.path) << row.port;
    }
  }
}

TEST(DevicePath, APathThatDoesNotFitIsRefused) {
  const std::string long_path = "/dev/serial/by-id/" + std::string(100, 'x');
  ComVariable variable(3, long_path.c_str());
  char small[32];
  EXPECT_FALSE(device_path(3, small, sizeof small));
  char exact[32];
  ComVariable fits(5, std::string(31, 'p').c_str());
  EXPECT_TRUE(device_path(5, exact, sizeof exact));
  EXPECT_EQ(std::string(exact), std::string(31, 'p'));
}

}  // namespace
