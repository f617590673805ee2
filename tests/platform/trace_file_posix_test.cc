// The trace file's POSIX rules: what the open refuses (a FIFO without hanging, devices, links,
// files of other users or that others may write), what it accepts and reports, a short write on a
// size-limited file, and an environment that a privileged program does not take from its caller.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/trace_file.h"
#include "platform/trace_file_test_support.h"

namespace pdvkit {
namespace platform {
namespace {

constexpr uid_t kNobody = 65534;

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string &path, const std::string &text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Opens `path` on a thread of its own. An open that blocks (a FIFO without a reader) is let go
// after 10 s by opening the FIFO for reading, and reported in `hung`, so that the test fails
// instead of hanging.
TraceFileOpen OpenWithin(const std::string &path, bool *hung) {
  std::promise<TraceFileOpen> done;
  std::future<TraceFileOpen> result = done.get_future();
  std::thread opener([&] { done.set_value(open_trace_file_checked(path.c_str())); });
  *hung = result.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
  int reader = -1;
  if (*hung) reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  opener.join();
  if (reader >= 0) close(reader);
  return result.get();
}

TEST(TraceFilePosix, RefusesWhatIsNotAPlainFileOfItsOwnWithoutHanging) {
  struct Row {
    const char *what;
    bool needs_root;
    // Puts the thing at `path`; may leave a descriptor to close in `held`.
    void (*plant)(const std::string &path, int *held);
    TraceFileRefusal refusal;
  };
  const Row rows[] = {
      {"a FIFO without a reader", false,
       [](const std::string &path, int *) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       TraceFileRefusal::kNotRegularFile},
      {"a FIFO with a reader", false,
       [](const std::string &path, int *held) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         *held = open(path.c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(*held, 0);
       },
       TraceFileRefusal::kNotRegularFile},
      {"a link to a device", false,
       [](const std::string &path, int *) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); },
       TraceFileRefusal::kLink},
      {"a file its group may write", false,
       [](const std::string &path, int *) { WriteFile(path, "", 0620); },
       TraceFileRefusal::kWritableByOthers},
      {"a file anyone may write", false,
       [](const std::string &path, int *) { WriteFile(path, "", 0666); },
       TraceFileRefusal::kWritableByOthers},
      {"a file of another user", true,
       [](const std::string &path, int *) {
         WriteFile(path, "", 0600);
         ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
       },
       TraceFileRefusal::kOwnedByOther},
      {"a file of another user that anyone may write", true,
       [](const std::string &path, int *) {
         WriteFile(path, "", 0666);
         ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
       },
       TraceFileRefusal::kOwnedByOther},
  };
  for (const Row &row : rows) {
    if (row.needs_root && geteuid() != 0) {
      printf("skipped (needs root, to give a file to another user): %s\n", row.what);
      continue;
    }
    ScratchFolder folder;
    const std::string path = folder.file("trace.log");
    int held = -1;
    row.plant(path, &held);
    bool hung = false;
    const TraceFileOpen opened = OpenWithin(path, &hung);
    if (held >= 0) close(held);
    EXPECT_FALSE(hung) << row.what;
    EXPECT_EQ(opened.file, nullptr) << row.what;
    EXPECT_EQ(opened.refusal, row.refusal) << row.what;
    close_trace_file(opened.file);
  }
}

TEST(TraceFilePosix, RefusesADevice) {
  const TraceFileOpen opened = open_trace_file_checked("/dev/null");
  EXPECT_EQ(opened.file, nullptr);
  EXPECT_EQ(opened.refusal, TraceFileRefusal::kNotRegularFile);
  close_trace_file(opened.file);
}

// A file that others may read is traced into, and says so; a new file is its owner's alone, even
// under a umask that would let anyone read it.
TEST(TraceFilePosix, AcceptsAFileOthersMayReadAndSaysSo) {
  struct Row {
    mode_t mode;
    bool readable_by_others;
  };
  const Row rows[] = {{0600, false}, {0640, true}, {0604, true}};
  for (const Row &row : rows) {
    ScratchFolder folder;
    const std::string path = folder.file("trace.log");
    WriteFile(path, "older\n", row.mode);
    const TraceFileOpen opened = open_trace_file_checked(path.c_str());
    ASSERT_EQ(opened.refusal, TraceFileRefusal::kNone) << std::oct << row.mode;
    EXPECT_EQ(opened.readable_by_others, row.readable_by_others) << std::oct << row.mode;
    EXPECT_EQ(append_trace_text(opened.file, "newer\n", 6), TraceWrite::kWritten);
    close_trace_file(opened.file);
    EXPECT_EQ(ReadFile(path), "older\nnewer\n");
  }

  ScratchFolder folder;
  const std::string path = folder.file("new.log");
  const mode_t old_mask = umask(0);
  const TraceFileOpen opened = open_trace_file_checked(path.c_str());
  umask(old_mask);
  ASSERT_EQ(opened.refusal, TraceFileRefusal::kNone);
  EXPECT_FALSE(opened.readable_by_others);
  close_trace_file(opened.file);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A link planted where a rotated file was is not followed, and its target is left alone.
TEST(TraceFilePosix, ALinkPlantedAfterARotationIsNotFollowed) {
  ScratchFolder folder;
  const std::string path = folder.file("trace.log"), rotated = folder.file("trace.log.1");
  const std::string target = folder.file("theirs.txt");
  WriteFile(target, "theirs\n", 0600);
  TraceFileHandle file = open_trace_file(path.c_str());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(rename(path.c_str(), rotated.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  const TraceFileLimit limit{path.c_str(), rotated.c_str(), 1000};
  const TraceAppend result = append_to_trace_file_rotating(file, limit, "a line\n", 7);
  close_trace_file(file);
  EXPECT_EQ(result.write, TraceWrite::kFailed);
  EXPECT_EQ(result.rotation, TraceRotation::kCannotFollow);
  EXPECT_EQ(result.refusal, TraceFileRefusal::kLink);
  EXPECT_EQ(ReadFile(target), "theirs\n");
  EXPECT_EQ(ReadFile(rotated), "");
}

// Under a file size limit (RLIMIT_FSIZE, with SIGXFSZ ignored) the write that reaches it is cut
// short, and the next one writes nothing: the two are told apart. Run in a child process, which
// alone has the limit.
TEST(TraceFilePosix, AShortWriteIsToldApartFromAFailedOne) {
  ScratchFolder folder;
  const std::string path = folder.file("trace.log");
  WriteFile(path, std::string(90, 'x'), 0600);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 100;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    TraceFileHandle file = open_trace_file(path.c_str());
    if (file == nullptr) _exit(101);
    const TraceWrite cut = append_trace_text(file, "0123456789abcdefghi\n", 20);
    const TraceWrite none = append_trace_text(file, "next line\n", 10);
    close_trace_file(file);
    _exit(static_cast<int>(cut) * 4 + static_cast<int>(none));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  ASSERT_LT(code, 100) << "the child could not set up: " << code;
  EXPECT_EQ(static_cast<TraceWrite>(code / 4), TraceWrite::kShort);
  EXPECT_EQ(static_cast<TraceWrite>(code % 4), TraceWrite::kFailed);
  EXPECT_EQ(ReadFile(path), std::string(90, 'x') + "0123456789");
}

// A program whose effective user is not the one who ran it (a setuid program; file capabilities
// are treated alike) does not take the trace path from its caller's environment. The probe program
// exits 0 when it sees PDVKIT_TRACE and 1 when it does not.
TEST(TraceFilePosix, AProgramWithMorePrivilegeThanItsCallerReadsNoTracePath) {
  struct Row {
    const char *who;
    uid_t real_user;  // 0: as the test runs
    int exit_code;
  };
  const Row rows[] = {
      {"run by its own user", 0, 0},
      {"run by nobody, with root as its effective user", kNobody, 1},
  };
  for (const Row &row : rows) {
    if (row.real_user != 0 && geteuid() != 0) {
      printf("skipped (needs root, to run a program with a real user of its own): %s\n", row.who);
      continue;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("PDVKIT_TRACE", "/tmp/chosen-by-the-caller.log", 1);
      if (row.real_user != 0 && setresuid(row.real_user, 0, 0) != 0) _exit(100);
      execl(PDVKIT_ENVIRONMENT_PROBE, PDVKIT_ENVIRONMENT_PROBE, static_cast<char *>(nullptr));
      _exit(101);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << row.who;
    EXPECT_EQ(WEXITSTATUS(status), row.exit_code) << row.who;
  }
}

}  // namespace
}  // namespace platform
}  // namespace pdvkit
