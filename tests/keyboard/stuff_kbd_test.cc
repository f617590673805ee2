// StuffKbd against a real X server: a private Xvfb, a window of the test's own holding the focus,
// and the key events that window receives.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keyboard/key_recorder.h"
#include "keyboard/xvfb_server.h"
#include "pdvkit/host.h"
#include "platform/posix/keyboard_x11.h"
#include "platform/posix/keyboard_x11_display.h"

namespace pdvkit_test {
namespace {

using std::chrono::milliseconds;

// One Xvfb for the whole test program; DISPLAY names it.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    started_ = server_.Start({}, &error_);
    if (started_) setenv("DISPLAY", server_.display_name().c_str(), 1);
  }
  void TearDown() override { server_.Stop(); }

  static XvfbEnvironment *instance;
  bool started_ = false;
  std::string error_;
  XvfbServer server_;
};
XvfbEnvironment *XvfbEnvironment::instance =
    static_cast<XvfbEnvironment *>(::testing::AddGlobalTestEnvironment(new XvfbEnvironment));

// Sets or clears DISPLAY for one scope.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const char *value) {
    const char *old = getenv("DISPLAY");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv("DISPLAY", value, 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  ~ScopedDisplay() {
    if (had_) {
      setenv("DISPLAY", old_.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

struct CommandResult {
  int exit_status;  // -1 when the program did not end normally
  std::string output;
};

// Runs a program with the test's environment and collects its standard output.
CommandResult RunProgram(const std::vector<std::string> &arguments) {
  std::vector<std::string> copy = arguments;
  std::vector<char *> argv;
  argv.reserve(copy.size() + 1);
  for (std::string &a : copy) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {-1, "pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  CommandResult result{-1, ""};
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

std::vector<KeyEvent> Concat(std::vector<KeyEvent> a, const std::vector<KeyEvent> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class StuffKbdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(XvfbEnvironment::instance->started_) << XvfbEnvironment::instance->error_;
    std::string error;
    ASSERT_TRUE(recorder_.Open(XvfbEnvironment::instance->server_.display_name(), &error)) << error;
    key1_ = recorder_.KeycodeOf("1");
    ASSERT_NE(key1_, 0u);
  }

  KeyRecorder recorder_;
  unsigned key1_ = 0;
};

TEST_F(StuffKbdTest, TypesEachCharacterAsPressThenRelease) {
  // Exactly the text and its terminator: ASan sees any read past them.
  std::unique_ptr<char[]> text(new char[3]{'1', '2', '\0'});
  StuffKbd(text.get());
  const std::vector<KeyEvent> expected = Concat(Stroke(key1_), Stroke(recorder_.KeycodeOf("2")));
  const std::vector<KeyEvent> got = recorder_.Collect(4);
  EXPECT_EQ(got, expected) << Describe(got);
}

TEST_F(StuffKbdTest, StopsAtTheTerminator) {
  const char text[] = {'1', '\0', '2', '3', '\0'};
  StuffKbd(text);
  const std::vector<KeyEvent> got = recorder_.Collect(2);
  EXPECT_EQ(got, Stroke(key1_)) << Describe(got);
}

TEST_F(StuffKbdTest, EachCodePressesItsKey) {
  struct Row {
    const char *text;
    const char *keysym;
  };
  const Row rows[] = {
      {"a", "KP_1"},
      {"e", "KP_5"},
      {"i", "KP_9"},
      {"`", "KP_0"},
      {"j", "KP_Multiply"},
      {"k", "KP_Add"},
      {"m", "KP_Subtract"},
      {"n", "KP_Decimal"},
      {"o", "KP_Divide"},
      {"p", "F1"},
      {"t", "F5"},
      {"z", "F11"},
      {"{", "F12"},
      {".", "Delete"},
      {",", "Print"},
      {"-", "Insert"},
      {"\r", "Return"},
      {"\t", "Tab"},
      {"\b", "BackSpace"},
      {"\x1b", "Escape"},
      {" ", "space"},
      {"0", "0"},
      {"9", "9"},
      {"A", "a"},
      {"Z", "z"},
      {"!", "Prior"},
      {"\"", "Next"},
      {"#", "End"},
      {"$", "Home"},
      {"%", "Left"},
      {"&", "Up"},
      {"'", "Right"},
      {"(", "Down"},
      {"\x10", "Shift_L"},
      {"\xA1", "Shift_R"},
      {"\x11", "Control_L"},
      {"\xA3", "Control_R"},
      {"\x12", "Alt_L"},
      {"[", "Super_L"},
      {"]", "Menu"},
      {"\x13", "Pause"},
      {"\xBA", "semicolon"},
      {"\xBB", "equal"},
      {"\xBC", "comma"},
      {"\xBD", "minus"},
      {"\xBE", "period"},
      {"\xBF", "slash"},
      {"\xC0", "grave"},
      {"\xDB", "bracketleft"},
      {"\xDC", "backslash"},
      {"\xDD", "bracketright"},
      {"\xDE", "apostrophe"},
  };
  for (const Row &row : rows) {
    const unsigned keycode = recorder_.KeycodeOf(row.keysym);
    ASSERT_NE(keycode, 0u) << "the test server has no key for " << row.keysym;
    StuffKbd(row.text);
    const std::vector<KeyEvent> got =
        recorder_.Collect(2, std::chrono::seconds(10), milliseconds(50));
    EXPECT_EQ(got, Stroke(keycode))
        << "code 0x" << std::hex << (static_cast<unsigned>(row.text[0]) & 0xFF) << " should press "
        << row.keysym << ", got " << Describe(got);
  }
}

TEST_F(StuffKbdTest, CodesWithoutAKeyInjectNothing) {
  // Mouse buttons, line feed, IME keys, reserved and unassigned codes.
  const char *const rows[] = {"\x01", "\x02", "\x07", "\n",   "\x15",
                              "\x1c", "^",    "\x88", "\xE0", "\xFF"};
  for (const char *row : rows) {
    StuffKbd(row);
    StuffKbd("1");  // the next keys to arrive must be these
    const std::vector<KeyEvent> got =
        recorder_.Collect(2, std::chrono::seconds(10), milliseconds(50));
    EXPECT_EQ(got, Stroke(key1_)) << "code 0x" << std::hex << (static_cast<unsigned>(row[0]) & 0xFF)
                                  << " gave " << Describe(got);
  }
}

TEST_F(StuffKbdTest, EmptyOrNullTextInjectsNothing) {
  StuffKbd("");
  StuffKbd(nullptr);
  StuffKbd("1");
  const std::vector<KeyEvent> got = recorder_.Collect(2);
  EXPECT_EQ(got, Stroke(key1_)) << Describe(got);
}

TEST_F(StuffKbdTest, TypesATextLongerThan127CharactersWhole) {
  std::string text;
  std::vector<KeyEvent> expected;
  for (int i = 0; i < 200; ++i) {
    const char digit = static_cast<char>('0' + i % 10);
    text.push_back(digit);
    const char name[2] = {digit, '\0'};
    expected = Concat(expected, Stroke(recorder_.KeycodeOf(name)));
  }
  StuffKbd(text.c_str());
  const std::vector<KeyEvent> got = recorder_.Collect(400);
  ASSERT_EQ(got.size(), 400u);
  EXPECT_EQ(got, expected);
}

TEST_F(StuffKbdTest, ConcurrentCallersEachTypeTheirWholeText) {
  const unsigned key2 = recorder_.KeycodeOf("2");
  std::thread first([] { StuffKbd(std::string(50, '1').c_str()); });
  std::thread second([] { StuffKbd(std::string(50, '2').c_str()); });
  first.join();
  second.join();
  const std::vector<KeyEvent> got = recorder_.Collect(200);
  ASSERT_EQ(got.size(), 200u) << Describe(got);
  // The two texts may interleave, but each key goes down and up in turn, 50 times.
  for (const unsigned key : {key1_, key2}) {
    int strokes = 0;
    bool down = false;
    for (const KeyEvent &e : got) {
      if (e.keycode != key) continue;
      ASSERT_NE(e.press, down) << "key " << key << " out of turn in " << Describe(got);
      down = e.press;
      if (!e.press) ++strokes;
    }
    EXPECT_EQ(strokes, 50) << "key " << key;
  }
}

TEST_F(StuffKbdTest, ReturnsAtOnceWithoutADisplay) {
  // A display number nobody serves: no socket of that name.
  std::string vacant;
  for (int n = 900; n < 1000 && vacant.empty(); ++n) {
    struct stat st;
    if (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) != 0) {
      vacant = ":" + std::to_string(n);
    }
  }
  ASSERT_FALSE(vacant.empty());
  const char *const displays[] = {nullptr, vacant.c_str(), "not a display name"};
  const std::string text(200, '1');
  for (const char *display : displays) {
    const auto start = std::chrono::steady_clock::now();
    {
      ScopedDisplay scoped(display);
      StuffKbd(text.c_str());
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_LT(spent, std::chrono::seconds(5)) << "DISPLAY " << (display ? display : "unset");
  }
  StuffKbd("2");
  const std::vector<KeyEvent> got = recorder_.Collect(2);
  EXPECT_EQ(got, Stroke(recorder_.KeycodeOf("2"))) << Describe(got);
}

// A display number that nobody serves: no socket of that name.
// A display that accepts connections and never answers: a listening socket under the X socket
// name that nothing reads. The kernel completes each connection into the listen queue, so to the
// client it has been accepted, and then nothing ever comes back.
class SilentDisplay {
 public:
  SilentDisplay() {
    mkdir("/tmp/.X11-unix", 01777);
    // The first free number: bind itself decides, so tests running side by side never take the
    // same one.
    for (int n = 900; n < 1000 && name_.empty(); ++n) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        if (listen(fd, 64) == 0) {
          socket_ = fd;
          path_ = path;
          name_ = ":" + std::to_string(n);
          break;
        }
        unlink(path.c_str());
      }
      close(fd);
    }
  }
  ~SilentDisplay() {
    if (socket_ >= 0) close(socket_);
    if (!name_.empty()) unlink(path_.c_str());
  }
  SilentDisplay(const SilentDisplay &) = delete;
  SilentDisplay &operator=(const SilentDisplay &) = delete;

  // ":N", or empty when the socket could not be made.
  const std::string &name() const { return name_; }

 private:
  int socket_ = -1;
  std::string path_;
  std::string name_;
};

TEST_F(StuffKbdTest, ReturnsInTimeFromADisplayThatNeverAnswers) {
  SilentDisplay silent;
  ASSERT_FALSE(silent.name().empty());
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  {
    ScopedDisplay scoped(silent.name().c_str());
    StuffKbd("12");
  }
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_LT(spent, std::chrono::seconds(2));
  StuffKbd("2");  // the live display got nothing from the call
  const std::vector<KeyEvent> got = recorder_.Collect(2);
  EXPECT_EQ(got, Stroke(recorder_.KeycodeOf("2"))) << Describe(got);
}

TEST_F(StuffKbdTest, OtherThreadsTypeWhileACallWaitsOnASilentDisplay) {
  SilentDisplay silent;
  ASSERT_FALSE(silent.name().empty());
  const std::string live = XvfbEnvironment::instance->server_.display_name();
  std::atomic<bool> waiting_call_done{false};
  std::thread waiting;
  {
    ScopedDisplay scoped(silent.name().c_str());
    waiting = std::thread([&] {
      StuffKbd("12");
      waiting_call_done = true;
    });
    // The call has read DISPLAY long before this; it is now waiting on the silent display.
    std::this_thread::sleep_for(milliseconds(200));
  }
  const auto start = std::chrono::steady_clock::now();
  StuffKbd("1");
  const auto spent = std::chrono::steady_clock::now() - start;
  const bool overlapped = !waiting_call_done.load();
  waiting.join();
  EXPECT_TRUE(overlapped) << "the silent display's call ended before the other one began";
  EXPECT_LT(spent, milliseconds(500)) << "the call waited behind the one on the silent display";
  const std::vector<KeyEvent> got = recorder_.Collect(2);
  EXPECT_EQ(got, Stroke(key1_)) << Describe(got);
}

// Runs the host probe against `server`, ends the server once the first key of the probe's long
// call has reached it, and collects what the probe printed. Waiting for a key, not for a time,
// keeps a slow machine from ending the server while the library is still connecting: Xlib ends
// the process on a connection lost inside XOpenDisplay, before any handler of the caller can
// know the display.
struct ProbeRun {
  int exit_status = -1;  // -1 when it did not end normally or in time
  int signal = 0;        // the signal that ended it, if one did
  std::string output;
  std::string errors;
  bool started = false;
  bool typing = false;  // a key of the long call reached the server before it ended
  std::chrono::steady_clock::duration after_kill{};
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

ProbeRun RunHostProbeAndKillServer(const char *mode, XvfbServer *server) {
  ProbeRun run;
  const std::string display = server->display_name();
  // Closed before the server ends, so that this process's own connection is not lost with it.
  auto recorder = std::make_unique<KeyRecorder>();
  if (!recorder->Open(display, &run.errors)) return run;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    setenv("DISPLAY", display.c_str(), 1);
    // Under ThreadSanitizer: libX11 1.8.4 unlocks the display's mutex once too often when a
    // request meets the lost connection and the exit handler returns; that is Xlib's, not ours.
    setenv("TSAN_OPTIONS", "suppressions=" PDVKIT_X11_TSAN_SUPPRESSIONS, 1);
    execl(PDVKIT_HOST_PROBE, PDVKIT_HOST_PROBE, mode, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // Up to "started", with a deadline: the probe must not hold the test up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (run.output.find("started\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(out[0], &c, 1) != 1) break;
    run.output.push_back(c);
  }
  run.started = run.output.find("started\n") != std::string::npos;
  if (run.started)
    run.typing = !recorder->Collect(1, std::chrono::seconds(20), milliseconds(0)).empty();
  recorder.reset();
  server->Stop();
  const auto killed = std::chrono::steady_clock::now();
  // The probe gets 10 s to end after the server has gone; then it counts as hung.
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - killed < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  run.after_kill = std::chrono::steady_clock::now() - killed;
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    run.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  run.output += ReadAll(out[0]);
  run.errors = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  return run;
}

TEST(StuffKbdServerDies, TheCallReturnsAndTheHostLivesOnSilently) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start({}, &error)) << error;
  const ProbeRun run = RunHostProbeAndKillServer("alone", &server);
  ASSERT_TRUE(run.started) << run.output << run.errors;
  ASSERT_TRUE(run.typing) << run.output << run.errors;
  EXPECT_EQ(run.exit_status, 0) << "signal " << run.signal << ": " << run.output << run.errors;
  EXPECT_NE(run.output.find("returned\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.errors, "");
  EXPECT_LT(run.after_kill, std::chrono::seconds(5));
}

TEST(StuffKbdServerDies, TheHostsOwnConnectionStillReachesItsHandler) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start({}, &error)) << error;
  const ProbeRun run = RunHostProbeAndKillServer("chain", &server);
  ASSERT_TRUE(run.started) << run.output << run.errors;
  ASSERT_TRUE(run.typing) << run.output << run.errors;
  // The library's connection is lost quietly; the host's own goes to the host's handler.
  EXPECT_EQ(run.output, "started\nreturned\nhost handler\n") << run.errors;
  EXPECT_EQ(run.exit_status, 3) << "signal " << run.signal;
  EXPECT_EQ(run.errors, "");
}

TEST(StuffKbdWithoutXtest, InjectsNothingAndPrintsNothing) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start({"-extension", "XTEST"}, &error)) << error;
  KeyRecorder recorder;
  ASSERT_TRUE(recorder.Open(server.display_name(), &error)) << error;
  ScopedDisplay scoped(server.display_name().c_str());
  ::testing::internal::CaptureStderr();
  StuffKbd("12");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  const std::vector<KeyEvent> got = recorder.Collect(0, milliseconds(0), milliseconds(300));
  EXPECT_TRUE(got.empty()) << Describe(got);
}

TEST(KeysymTable, EveryNameIsAnXKeysym) {
  int mapped = 0;
  for (int code = 0; code < 256; ++code) {
    const char *name = pdvkit::platform::keysym_name_for_virtual_key(static_cast<uint8_t>(code));
    if (name == nullptr) continue;
    ++mapped;
    EXPECT_TRUE(IsKeysymName(name)) << "code 0x" << std::hex << code << ": " << name;
  }
  EXPECT_GT(mapped, 0);
}

TEST(DisplayName, WhereTheCheckConnects) {
  struct Row {
    const char *name;
    bool parsed;
    bool local;
    const char *where;  // the socket path, or the host
    unsigned port;
  };
  const Row rows[] = {
      {":0", true, true, "/tmp/.X11-unix/X0", 0},
      {":12.1", true, true, "/tmp/.X11-unix/X12", 0},
      {"unix:3", true, true, "/tmp/.X11-unix/X3", 0},
      {"unix/:4", true, true, "/tmp/.X11-unix/X4", 0},
      {"localhost:2", true, false, "localhost", 6002},
      {"tcp/pdv-7:10.0", true, false, "pdv-7", 6010},
      {"[::1]:1", true, false, "::1", 6001},
      {"::1:1", true, false, "::1", 6001},
      {"/run/x/socket:0", true, true, "/run/x/socket", 0},
      {"/run/x/socket", true, true, "/run/x/socket", 0},
      {"host::0", false, false, "", 0},  // DECnet
      {"not a display name", false, false, "", 0},
      {":", false, false, "", 0},
      {":x", false, false, "", 0},
      {":0.", false, false, "", 0},
      {":99999", false, false, "", 0},  // past the last TCP port
      {"localhost:59535", true, false, "localhost", 65535},
      {"localhost:59536", false, false, "", 0},
      {":000001", false, false, "", 0},  // a display number has five digits at most
      {":00001.99999999999999999999", true, true, "/tmp/.X11-unix/X1", 0},  // any screen
      {"decnet/host:0", false, false, "", 0},
      {"", false, false, "", 0},
  };
  for (const Row &row : rows) {
    pdvkit::platform::DisplayPlace place;
    ASSERT_EQ(pdvkit::platform::parse_display_name(row.name, &place), row.parsed) << row.name;
    if (!row.parsed) continue;
    EXPECT_EQ(place.local, row.local) << row.name;
    EXPECT_STREQ(row.local ? place.path : place.host, row.where) << row.name;
    if (!row.local) {
      EXPECT_EQ(place.port, row.port) << row.name;
    }
  }
}

// ---- The shared library as a host loads it
// -------------------------------------------------------

std::string LoadedPath(const char *soname) {
  void *handle = dlopen(soname, RTLD_LAZY);
  if (handle == nullptr) return "";
  link_map *map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return "";
  char resolved[PATH_MAX];
  return realpath(map->l_name, resolved) != nullptr ? resolved : "";
}

TEST_F(StuffKbdTest, SharedLibraryTypesWithoutLinkingX) {
  const CommandResult result = RunProgram({PDVKIT_NO_X11_PROBE, "visible", PDVKIT_SHARED_LIBRARY});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  const std::vector<KeyEvent> got = recorder_.Collect(4);
  EXPECT_EQ(got, Concat(Stroke(key1_), Stroke(recorder_.KeycodeOf("2")))) << Describe(got);
}

TEST_F(StuffKbdTest, SharedLibraryLoadsAndReturnsWithTheXLibrariesHidden) {
  const std::string x11 = LoadedPath("libX11.so.6");
  const std::string xtst = LoadedPath("libXtst.so.6");
  ASSERT_FALSE(x11.empty());
  ASSERT_FALSE(xtst.empty());
  // A private mount namespace in which both library files read as empty: the loader cannot load
  // them, exactly as on a machine where they are not installed. DISPLAY still names the live
  // server.
  const std::vector<std::string> script = {
      "--",
      "/bin/sh",
      "-c",
      "mount --bind /dev/null \"$1\" && mount --bind /dev/null \"$2\" && exec \"$3\" hidden \"$4\"",
      "sh",
      x11,
      xtst,
      PDVKIT_NO_X11_PROBE,
      PDVKIT_SHARED_LIBRARY};
  // As root a mount namespace may be made directly; elsewhere (or in a container without the
  // right) a user namespace of its own is needed for it.
  CommandResult result{-1, ""};
  for (const bool own_user_namespace : {false, true}) {
    if (!own_user_namespace && geteuid() != 0) continue;
    std::vector<std::string> command = {"unshare", "--mount", "--propagation", "private"};
    if (own_user_namespace) command.push_back("--map-root-user");
    command.insert(command.end(), script.begin(), script.end());
    result = RunProgram(command);
    if (result.output.find("probe: started") != std::string::npos) break;
  }
  if (result.output.find("probe: started") == std::string::npos) {
    GTEST_SKIP() << "no private mount namespace here (unshare exit " << result.exit_status
                 << "); the X libraries cannot be hidden";
  }
  ASSERT_NE(result.exit_status, 11) << "the X libraries were still loadable";
  ASSERT_EQ(result.exit_status, 0) << result.output;
  StuffKbd("3");  // the first keys to arrive must be these: the probe typed nothing
  const std::vector<KeyEvent> got = recorder_.Collect(2);
  EXPECT_EQ(got, Stroke(recorder_.KeycodeOf("3"))) << Describe(got);
}

#ifdef PDVKIT_CLI
TEST_F(StuffKbdTest, CommandLineTypesAfterTheDelay) {
  const auto start = std::chrono::steady_clock::now();
  const CommandResult result = RunProgram({PDVKIT_CLI, "type", "--delay", "300", "a\\r1"});
  const auto spent = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_GE(spent, milliseconds(300));
  const std::vector<KeyEvent> got = recorder_.Collect(6);
  EXPECT_EQ(got, Concat(Concat(Stroke(recorder_.KeycodeOf("KP_1")),
                               Stroke(recorder_.KeycodeOf("Return"))),
                        Stroke(key1_)))
      << Describe(got);
}

TEST_F(StuffKbdTest, CommandLineRefusesBadArguments) {
  const std::vector<std::vector<std::string>> rows = {
      {"type"},
      {"type", "--delay", "soon", "1"},
      {"type", "--delay", "-5", "1"},
      {"type", "--delay"},
      {"type", "1", "2"},
      {"type", "\\q"},
      {"type", "\\x4"},
  };
  for (std::vector<std::string> row : rows) {
    std::string shown;
    for (const std::string &a : row) shown += " " + a;
    row.insert(row.begin(), PDVKIT_CLI);
    EXPECT_EQ(RunProgram(row).exit_status, 2) << "pdvkit" << shown;
  }
  StuffKbd("1");  // nothing was typed before it
  const std::vector<KeyEvent> got = recorder_.Collect(2);
  EXPECT_EQ(got, Stroke(key1_)) << Describe(got);
}
#endif

}  // namespace
}  // namespace pdvkit_test
