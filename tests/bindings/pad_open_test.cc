// Pads opened by device name, and why an open failed: the reasons, the system's codes and the
// messages, on one thread and between threads and processes; the open and close lines of the
// trace, and the trace file set from inside the program.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pdvkit/pad_handle.h"
#include "pdvkit/pdvkit.hpp"
#include "pdvkit/pinpad.h"
#include "pinpad/pad_fixture.h"
#include "trace/trace_files.h"

namespace pinpad_test {
namespace {

using pdvkit_test::Event;
using pdvkit_test::Label;
using pdvkit_test::Lines;

std::string OpenMessage() {
  char message[PDVKIT_OPEN_MESSAGE_MAX];
  memset(message, 'x', sizeof message);
  pdvkit_open_error(message, sizeof message);
  return message;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of this test's own under the test folder, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string pattern = ::testing::TempDir() + "pad_open_XXXXXX";
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~Scratch() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

class PadOpenTest : public PadTest {
 protected:
  void TearDown() override {
    pdvkit_trace_to(nullptr);
    unsetenv("PDVKIT_TRACE");
  }
};

// Every way an open is refused before a pad exists: the reason, the system's code, and the
// words of the message that say which device and what would help.
TEST_F(PadOpenTest, RefusedOpensSayWhy) {
  Scratch scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string fifo = scratch / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = scratch / "file";
  std::ofstream(file) << "not a tty";
  const std::string dangling = scratch / "usb-Pad_0001-if00-port0";
  ASSERT_EQ(symlink("../ttyUSB9", dangling.c_str()), 0);
  const std::string long_name(4096, 'd');
  setenv("PDVKIT_COM250", "/dev/pdvkit-no-such-tty", 1);
  setenv("PDVKIT_COM255", "/dev/pdvkit-no-such-tty", 1);

  const struct {
    const char *label;
    std::function<pdvkit_pad *()> open;
    int reason;
    int system_error;
    std::string message;  // a regular expression the whole message matches
  } rows[] = {
      {"missing", [] { return pdvkit_pad_open_device("/dev/pdvkit-missing"); },
       PDVKIT_OPEN_NOT_FOUND, ENOENT,
       "cannot open /dev/pdvkit-missing: no such device \\(ENOENT\\): is the pad plugged in.*"},
      {"dangling link", [&] { return pdvkit_pad_open_device(dangling.c_str()); },
       PDVKIT_OPEN_NOT_FOUND, ENOENT,
       "cannot open .*usb-Pad_0001-if00-port0: no such device \\(ENOENT\\): it is a link to "
       "\\.\\./ttyUSB9, which is not there.*"},
      {"port's device missing", [] { return pdvkit_pad_open(250); }, PDVKIT_OPEN_NOT_FOUND, ENOENT,
       "cannot open COM250 \\(/dev/pdvkit-no-such-tty\\): no such device \\(ENOENT\\).*"},
      {"port without a device", [] { return pdvkit_pad_open(0); }, PDVKIT_OPEN_NOT_FOUND, 0,
       "cannot open COM0: no such device: set PDVKIT_COM0 to its device"},
      {"/dev/null", [] { return pdvkit_pad_open_device("/dev/null"); }, PDVKIT_OPEN_NOT_SERIAL,
       ENOTTY,
       "cannot open /dev/null: not a serial device \\(ENOTTY\\): it is a device that is not a "
       "terminal"},
      {"FIFO", [&] { return pdvkit_pad_open_device(fifo.c_str()); }, PDVKIT_OPEN_NOT_SERIAL, ENOTTY,
       "cannot open .*/fifo: not a serial device \\(ENOTTY\\): it is a FIFO"},
      {"plain file", [&] { return pdvkit_pad_open_device(file.c_str()); }, PDVKIT_OPEN_NOT_SERIAL,
       ENOTTY, "cannot open .*/file: not a serial device \\(ENOTTY\\): it is a plain file"},
      {"empty name", [] { return pdvkit_pad_open_device(""); }, PDVKIT_OPEN_BAD_ARGUMENT, 0,
       "cannot open COM0: .*: an empty device name"},
      {"null name", [] { return pdvkit_pad_open_device(nullptr); }, PDVKIT_OPEN_BAD_ARGUMENT, 0,
       ".*: no device name \\(null\\)"},
      {"4096 characters", [&] { return pdvkit_pad_open_device(long_name.c_str()); },
       PDVKIT_OPEN_BAD_ARGUMENT, 0,
       "cannot open d{200}\\.\\.\\.: .*: the name has 4096 bytes or more"},
      // 255 is the last port: it reaches the device look-up, and 256 is no port.
      {"port 255", [] { return pdvkit_pad_open(255); }, PDVKIT_OPEN_NOT_FOUND, ENOENT,
       "cannot open COM255 \\(/dev/pdvkit-no-such-tty\\): no such device \\(ENOENT\\).*"},
      {"COM255", [] { return pdvkit_pad_open_device("COM255"); }, PDVKIT_OPEN_NOT_FOUND, ENOENT,
       "cannot open COM255 \\(/dev/pdvkit-no-such-tty\\): no such device \\(ENOENT\\).*"},
      {"port 256", [] { return pdvkit_pad_open(256); }, PDVKIT_OPEN_BAD_ARGUMENT, 0,
       "cannot open COM256: .*: COM ports are numbered 0 to 255"},
      {"port 300", [] { return pdvkit_pad_open(300); }, PDVKIT_OPEN_BAD_ARGUMENT, 0,
       "cannot open COM300: .*: COM ports are numbered 0 to 255"},
      {"port -1", [] { return pdvkit_pad_open(-1); }, PDVKIT_OPEN_BAD_ARGUMENT, 0,
       "cannot open COM-1: .*: COM ports are numbered 0 to 255"},
      {"COM300", [] { return pdvkit_pad_open_device("COM300"); }, PDVKIT_OPEN_BAD_ARGUMENT, 0,
       "cannot open COM300: .*: COM ports are numbered 0 to 255"},
  };
  for (const auto &row : rows) {
    // A success between the rows shows that each failure is its own, not a leftover.
    PadHandle good(pdvkit_pad_open(kPort));
    ASSERT_NE(good, nullptr);
    ASSERT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_OK);
    PadHandle pad(row.open());
    EXPECT_EQ(pad, nullptr) << row.label;
    EXPECT_EQ(pdvkit_open_error(nullptr, 0), row.reason) << row.label;
    EXPECT_EQ(pdvkit_open_system_error(), row.system_error) << row.label;
    const std::string message = OpenMessage();
    EXPECT_TRUE(std::regex_match(message, std::regex(row.message))) << row.label << ": " << message;
    EXPECT_LT(message.size(), static_cast<size_t>(PDVKIT_OPEN_MESSAGE_MAX)) << row.label;
  }
  unsetenv("PDVKIT_COM250");
  unsetenv("PDVKIT_COM255");
}

TEST_F(PadOpenTest, ASuccessClearsTheReasonAndTheMessage) {
  EXPECT_EQ(pdvkit_pad_open_device("/dev/pdvkit-missing"), nullptr);
  ASSERT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_NOT_FOUND);
  PadHandle pad(pdvkit_pad_open_device(pad_.device_path().c_str()));
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_OK);
  EXPECT_EQ(pdvkit_open_system_error(), 0);
  EXPECT_EQ(OpenMessage(), "");
}

TEST_F(PadOpenTest, TheMessageIsCutToTheCallersBuffer) {
  EXPECT_EQ(pdvkit_pad_open_device("/dev/pdvkit-missing"), nullptr);
  const std::string whole = OpenMessage();
  for (uint32_t size : {1u, 2u, 10u, static_cast<uint32_t>(whole.size()),
                        static_cast<uint32_t>(whole.size() + 1)}) {
    char message[PDVKIT_OPEN_MESSAGE_MAX];
    memset(message, 'x', sizeof message);
    EXPECT_EQ(pdvkit_open_error(message, size), PDVKIT_OPEN_NOT_FOUND);
    EXPECT_EQ(std::string(message), whole.substr(0, size - 1)) << size;
    EXPECT_EQ(message[size], 'x') << size;  // nothing written past `size`
  }
  // A cut inside a UTF-8 character loses that character only, not the one before it.
  EXPECT_EQ(pdvkit_pad_open_device("/dev/pdvkit-missing-\xc3\xa7\xc3\xa3o"), nullptr);
  const std::string named = OpenMessage();
  const size_t second = named.find("\xc3\xa3");
  ASSERT_NE(second, std::string::npos) << named;
  char message[PDVKIT_OPEN_MESSAGE_MAX];
  pdvkit_open_error(message, static_cast<uint32_t>(second + 2));  // room for one of its bytes
  EXPECT_EQ(std::string(message), named.substr(0, second));
}

// The flat function returns its pad whether or not the port opened; the reason is there.
TEST_F(PadOpenTest, VerifoneOpenOfAPortThatFailed) {
  setenv("PDVKIT_COM249", "/dev/pdvkit-no-such-tty", 1);
  EXPECT_NE(VerifoneOpen(249), nullptr);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_NOT_FOUND);
  EXPECT_EQ(pdvkit_open_system_error(), ENOENT);
  VerifoneClose();
  unsetenv("PDVKIT_COM249");
}

// A SerialPort opened directly counts as well: here a second port on a device the pad holds.
TEST_F(PadOpenTest, ASerialPortOpenedDirectly) {
  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(pad, nullptr);
  SerialPort port;
  EXPECT_EQ(port.Open(kPort, 1200, 7, 2, 0, nullptr, 512, 512), 0);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_BUSY);
  EXPECT_EQ(pdvkit_open_system_error(), EBUSY);
  port.Close();
}

TEST_F(PadOpenTest, ADeviceThisProcessHoldsIsBusy) {
  PadHandle first(pdvkit_pad_open_device(pad_.device_path().c_str()));
  ASSERT_NE(first, nullptr);
  PadHandle second(pdvkit_pad_open_device(pad_.device_path().c_str()));
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_BUSY);
  EXPECT_EQ(pdvkit_open_system_error(), EBUSY);
  EXPECT_EQ(OpenMessage(), "cannot open " + pad_.device_path() +
                               ": in use by another program or by this one (EBUSY): another "
                               "open of it through this library holds its lock");
}

// Another process holds the tty's lock, as a second program using the library would.
TEST_F(PadOpenTest, ADeviceAnotherProcessHoldsIsBusy) {
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(pad_.device_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const char done = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &done, 1);
    char ignored;
    (void)!read(release[0], &ignored, 1);
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  PadHandle pad(pdvkit_pad_open_device(pad_.device_path().c_str()));
  EXPECT_EQ(pad, nullptr);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_BUSY);
  EXPECT_EQ(pdvkit_open_system_error(), EBUSY);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  // Once the other process lets go, the pad opens.
  PadHandle after(pdvkit_pad_open_device(pad_.device_path().c_str()));
  EXPECT_NE(after, nullptr);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// Each thread has its own reason: a failure on one leaves another's success as it was.
TEST_F(PadOpenTest, TheReasonBelongsToTheThread) {
  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(pad, nullptr);
  int other_reason = -1;
  std::string other_message;
  std::thread([&] {
    EXPECT_EQ(pdvkit_pad_open_device("/dev/pdvkit-missing"), nullptr);
    other_reason = pdvkit_open_error(nullptr, 0);
    other_message = OpenMessage();
  }).join();
  EXPECT_EQ(other_reason, PDVKIT_OPEN_NOT_FOUND);
  EXPECT_NE(other_message.find("/dev/pdvkit-missing"), std::string::npos);
  EXPECT_EQ(pdvkit_open_error(nullptr, 0), PDVKIT_OPEN_OK);
}

// "COM<n>", in any case, is the port as pdvkit_pad_open finds it.
TEST_F(PadOpenTest, ComNamesAreThePortNumbers) {
  for (const std::string name : {"COM201", "com201", "Com0201"}) {
    PadHandle pad(pdvkit_pad_open_device(name.c_str()));
    ASSERT_NE(pad, nullptr) << name << ": " << OpenMessage();
    EXPECT_EQ(pdvkit_pad_command(pad.get(), "A1", nullptr, 0, nullptr), PDVKIT_PP_WRITE_FAILED);
    uint8_t length = 0;
    char answer[256];
    EXPECT_EQ(pdvkit_pad_command(pad.get(), "A1", answer, 2000, &length), PDVKIT_PP_OK) << name;
  }
}

// A by-id link to the pad opens and exchanges, and the trace names the link and its tty; the
// trace file is set from inside the program, without the environment.
TEST_F(PadOpenTest, AByIdLinkOpensExchangesAndIsTracedWithItsTty) {
  Scratch scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string link = scratch / "usb-Example_PIN_Pad-if00-port0";
  ASSERT_EQ(symlink(pad_.device_path().c_str(), link.c_str()), 0);
  const std::string trace = scratch / "pad.log";
  unsetenv("PDVKIT_TRACE");
  ASSERT_EQ(pdvkit_trace_to(trace.c_str()), 0);
  {
    PadHandle pad(pdvkit_pad_open_device(link.c_str()));
    ASSERT_NE(pad, nullptr) << OpenMessage();
    char answer[256] = {0};
    uint8_t length = 0;
    EXPECT_EQ(pdvkit_pad_command(pad.get(), "A1", answer, 2000, &length), PDVKIT_PP_OK);
    EXPECT_STREQ(answer, "OK");
  }
  EXPECT_EQ(pdvkit_pad_open_device("/dev/pdvkit-missing"), nullptr);
  const std::vector<std::string> lines = Lines(ReadFile(trace));
  ASSERT_GE(lines.size(), 7u) << ReadFile(trace);
  const std::string label = link + " = " + pad_.device_path();
  EXPECT_EQ(Label(lines[0]), label);
  EXPECT_EQ(Event(lines[0]), pdvkit_test::kRuleNote);
  EXPECT_EQ(Label(lines[1]), label);
  EXPECT_TRUE(std::regex_match(
      Event(lines[1]), std::regex("open  ok  pdvkit " + std::string(pdvkit_version()) +
                                  "  program pad_open_test  utc [+-](0\\d|1[0-4])[0-5]\\d")))
      << lines[1];
  EXPECT_EQ(Event(lines[2]).substr(0, 12), "host > pad  ");
  // The pad's lines end with its close; the failed open is a session of its own.
  size_t close_at = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (Event(lines[i]) == "close") close_at = i;
  }
  ASSERT_GT(close_at, 2u) << ReadFile(trace);
  EXPECT_EQ(Label(lines[close_at]), label);
  ASSERT_EQ(lines.size(), close_at + 3) << ReadFile(trace);
  EXPECT_EQ(Label(lines[close_at + 1]), "/dev/pdvkit-missing");
  EXPECT_EQ(Event(lines[close_at + 1]), pdvkit_test::kRuleNote);
  EXPECT_EQ(Event(lines[close_at + 2]),
            "open  NOT_FOUND  cannot open /dev/pdvkit-missing: no such device (ENOENT): is the "
            "pad plugged in, and is this its name?");
}

// A trace file set from inside the program overrides the environment for later opens, and null
// turns the trace off even while the variable names a file.
TEST_F(PadOpenTest, TraceToOverridesTheEnvironment) {
  Scratch scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string from_environment = scratch / "environment.log";
  const std::string from_call = scratch / "call.log";
  setenv("PDVKIT_TRACE", from_environment.c_str(), 1);
  ASSERT_EQ(pdvkit_trace_to(from_call.c_str()), 0);
  struct stat created;
  ASSERT_EQ(stat(from_call.c_str(), &created), 0);  // made at the call
  EXPECT_EQ(created.st_mode & 0777, 0600u);
  PadHandle open_before(pdvkit_pad_open(kPort));
  ASSERT_NE(open_before, nullptr);
  ASSERT_EQ(pdvkit_trace_to(nullptr), 0);
  // The pad open already keeps its trace; a pad opened now has none.
  uint8_t length = 0;
  char answer[256];
  EXPECT_EQ(pdvkit_pad_command(open_before.get(), "A1", answer, 2000, &length), PDVKIT_PP_OK);
  open_before.reset();
  const std::string before = ReadFile(from_call);
  EXPECT_NE(before.find("end  ppOk"), std::string::npos) << before;
  PadHandle open_after(pdvkit_pad_open(kPort));
  ASSERT_NE(open_after, nullptr);
  EXPECT_EQ(pdvkit_pad_command(open_after.get(), "A1", answer, 2000, &length), PDVKIT_PP_OK);
  open_after.reset();
  EXPECT_EQ(ReadFile(from_call), before);
  EXPECT_NE(access(from_environment.c_str(), F_OK), 0);
}

// The same checks as the environment's file, and the system's code when it is refused; the
// setting stays as it was. A relative path is taken at the call.
TEST_F(PadOpenTest, TraceToRefusesWhatTheTraceRefuses) {
  Scratch scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string good = scratch / "good.log";
  const std::string link = scratch / "link.log";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  const std::string shared = scratch / "shared.log";
  std::ofstream(shared) << "";
  ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
  const struct {
    std::string path;
    int error;
  } rows[] = {
      {link, ELOOP},   {scratch / "", EINVAL},  // a folder
      {shared, EPERM}, {scratch / "no-such-folder/pad.log", ENOENT},
      {"", ENOENT},    {"/" + std::string(2000, 'p'), ENAMETOOLONG},
  };
  ASSERT_EQ(pdvkit_trace_to(good.c_str()), 0);
  for (const auto &row : rows) {
    EXPECT_EQ(pdvkit_trace_to(row.path.c_str()), row.error) << row.path;
  }
  PadHandle pad(pdvkit_pad_open(kPort));
  ASSERT_NE(pad, nullptr);
  EXPECT_NE(ReadFile(good).find("open  ok"), std::string::npos);

  // Relative: resolved against the folder of the call, not of the open.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir((scratch / "").c_str()), 0);
  const int result = pdvkit_trace_to("relative.log");
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(result, 0);
  pad.reset();
  PadHandle again(pdvkit_pad_open(kPort));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(ReadFile(scratch / "relative.log").find("open  ok"), std::string::npos);
}

// What the probe printed, run as nobody without groups by setpriv, from a copy of it and the
// library in a folder every user may read; empty when that cannot be done, with `why`.
std::string RunProbeAsNobody(const Scratch &folder, const std::string &device, std::string *why) {
  if (geteuid() != 0) {
    *why = "needs root to run the probe as nobody";
    return "";
  }
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    *why = "needs setpriv (util-linux) to run the probe as nobody";
    return "";
  }
  const std::string probe = folder / "open_probe";
  const std::string copy = "cp '" PDVKIT_OPEN_PROBE "' '" + probe + "' && cp '" +
                           PDVKIT_SHARED_LIBRARY "' '" + (folder / PDVKIT_SHARED_LIBRARY_SONAME) +
                           "' && chmod -R a+rX '" + (folder / "") + "'";
  if (std::system(copy.c_str()) != 0) {
    *why = "cannot copy the probe and the library";
    return "";
  }
  const std::string command =
      "setpriv --reuid=65534 --regid=65534 --clear-groups env "
      "LD_LIBRARY_PATH='" +
      (folder / "") + "' '" + probe + "' '" + device + "' 2>&1";
  FILE *out = popen(command.c_str(), "r");
  std::string printed;
  char buffer[1024];
  size_t n;
  while (out != nullptr && (n = fread(buffer, 1, sizeof buffer, out)) > 0)
    printed.append(buffer, n);
  const int status = out != nullptr ? pclose(out) : -1;
  if (status != 0 || printed.empty()) {
    *why = "the probe did not run as nobody (" + printed +
           "): the folders above the test "
           "folder may not be open to other users";
    return "";
  }
  return printed;
}

// A tty the user may not open, a 0660 root:dialout node and a 0600 one: the reason and what would
// help, worked out from the node and the user's groups.
TEST_F(PadOpenTest, ADeviceTheUserMayNotOpen) {
  Scratch scratch;
  ASSERT_TRUE(scratch.ok());
  ASSERT_EQ(chmod((scratch / "").c_str(), 0755), 0);
  const std::string tty = pad_.device_path();
  struct stat before;
  ASSERT_EQ(stat(tty.c_str(), &before), 0);
  const struct {
    mode_t mode;
    std::string message;
  } rows[] = {
      {0660, "2 13 cannot open " + tty +
                 ": permission denied (EACCES): it belongs to group dialout (mode 0660) and user "
                 "nobody is not in it: add the user to dialout, then log out and in again\n"},
      {0600, "2 13 cannot open " + tty +
                 ": permission denied (EACCES): only its owner root may open it (mode 0600)\n"},
  };
  for (const auto &row : rows) {
    ASSERT_EQ(chown(tty.c_str(), 0, 20), 0);  // group dialout on Debian
    ASSERT_EQ(chmod(tty.c_str(), row.mode), 0);
    std::string why;
    const std::string printed = RunProbeAsNobody(scratch, tty, &why);
    if (printed.empty()) {
      chown(tty.c_str(), before.st_uid, before.st_gid);
      chmod(tty.c_str(), before.st_mode & 07777);
      GTEST_SKIP() << why;
    }
    EXPECT_EQ(printed, row.message);
  }
  ASSERT_EQ(chown(tty.c_str(), before.st_uid, before.st_gid), 0);
  ASSERT_EQ(chmod(tty.c_str(), before.st_mode & 07777), 0);
}

}  // namespace
}  // namespace pinpad_test
