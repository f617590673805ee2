// The trace file on every platform: what its open refuses, and the rotating append as several
// writers, each with its own handle on one path (as separate processes and sessions have), share
// it.
#include "platform/trace_file.h"

#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/trace_file_test_support.h"

namespace pdvkit {
namespace platform {
namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every line the writers below append is kLineBytes long, so that a file holds an exact number of
// them: "writer 3 line 00042 ..........\n".
constexpr size_t kLineBytes = 32;
constexpr size_t kLinesPerFile = 40;
constexpr uint64_t kMaxBytes = kLineBytes * kLinesPerFile;

std::string WriterLine(int writer, int number) {
  char text[kLineBytes + 1];
  const int n = snprintf(text, sizeof text, "writer %d line %05d ", writer, number);
  std::string line(text, static_cast<size_t>(n));
  line.resize(kLineBytes - 1, '.');
  return line + "\n";
}

struct Written {
  int writer;
  int number;
};

// The lines of a file; false (with the fault in `why`) if one is not a whole writer's line.
bool ParseLines(const std::string &text, std::vector<Written> *lines, std::string *why) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Written w{-1, -1};
    if (sscanf(line.c_str(), "writer %d line %d ", &w.writer, &w.number) != 2 ||
        line + "\n" != WriterLine(w.writer, w.number)) {
      *why = "a cut or glued line: '" + line + "'";
      return false;
    }
    lines->push_back(w);
  }
  return true;
}

// `writers` threads, each with its own handle on `path`, released at once, each appending
// `lines_each` lines through the rotating append. False when an append did not write its line.
bool RunWriters(const TraceFileLimit &limit, int writers, int lines_each, std::string *why) {
  std::vector<TraceFileHandle> handles;
  for (int i = 0; i < writers; ++i) {
    handles.push_back(open_trace_file(limit.path));
    if (handles.back() == nullptr) {
      *why = "cannot open the trace file";
      for (TraceFileHandle h : handles) close_trace_file(h);
      return false;
    }
  }
  std::atomic<int> waiting{writers};
  std::atomic<int> failed{0};
  std::atomic<bool> first_failure_kept{false};
  TraceAppend first_failure{};
  std::vector<std::thread> threads;
  for (int i = 0; i < writers; ++i) {
    threads.emplace_back([&, i] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int n = 0; n < lines_each; ++n) {
        const std::string line = WriterLine(i, n);
        const TraceAppend result = append_to_trace_file_rotating(handles[static_cast<size_t>(i)],
                                                                 limit, line.data(), line.size());
        if (result.write == TraceWrite::kWritten) continue;
        failed.fetch_add(1);
        if (!first_failure_kept.exchange(true)) first_failure = result;
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (TraceFileHandle h : handles) close_trace_file(h);
  if (failed.load() != 0) {
    *why = std::to_string(failed.load()) +
           " appends did not write; the first: " + ::testing::PrintToString(first_failure.write) +
           ", " + ::testing::PrintToString(first_failure.rotation) + ", " +
           ::testing::PrintToString(first_failure.refusal);
  }
  return failed.load() == 0;
}

// What holds after any number of rotations by any of the writers:
// - each of the two files holds exactly kLinesPerFile whole lines, or (the current one) fewer: a
//   file is rotated only when the next line would take it past the limit, and nothing is written
//   to it after that, so it neither grows past the limit nor is moved while it still has room;
// - read as the older file then the current one, each writer's lines are consecutive and end with
//   its last: no line is in both files, none of the period they cover is missing (a line lost
//   because its file was replaced while it was being written), and none is out of order.
::testing::AssertionResult CheckFiles(const TraceFileLimit &limit, int writers, int lines_each,
                                      size_t expect_older, size_t expect_current) {
  const std::string older = ReadFile(limit.rotated), current = ReadFile(limit.path);
  std::vector<Written> lines;
  std::string why;
  if (!ParseLines(older, &lines, &why) || !ParseLines(current, &lines, &why)) {
    return ::testing::AssertionFailure() << why;
  }
  const size_t older_lines = older.size() / kLineBytes;
  if (older.size() != expect_older * kLineBytes || current.size() != expect_current * kLineBytes) {
    return ::testing::AssertionFailure()
           << "the older file has " << older_lines << " lines and the current one "
           << current.size() / kLineBytes << ", not " << expect_older << " and " << expect_current;
  }
  std::map<int, std::vector<int>> by_writer;
  for (const Written &w : lines) by_writer[w.writer].push_back(w.number);
  for (const auto &entry : by_writer) {
    const std::vector<int> &numbers = entry.second;
    for (size_t i = 1; i < numbers.size(); ++i) {
      if (numbers[i] != numbers[i - 1] + 1) {
        return ::testing::AssertionFailure() << "writer " << entry.first << ": line " << numbers[i]
                                             << " follows line " << numbers[i - 1];
      }
    }
    if (entry.first < 0 || entry.first >= writers || numbers.back() != lines_each - 1) {
      return ::testing::AssertionFailure()
             << "writer " << entry.first << "'s last line kept is " << numbers.back();
    }
  }
  return ::testing::AssertionSuccess();
}

struct Paths {
  explicit Paths(const ScratchFolder &folder)
      : path(folder.file("trace.log")), rotated(folder.file("trace.log.1")) {}
  TraceFileLimit limit(uint64_t max_bytes = kMaxBytes) const {
    return TraceFileLimit{path.c_str(), rotated.c_str(), max_bytes};
  }
  std::string path, rotated;
};

// 8 writers write 64 lines in all, at once: one rotation is due (40 lines fill the first file, 24
// go to the next), and every line must be kept. Two writers that both see the full file and
// rotate it one after the other move the new, nearly empty file over the full one and lose it.
TEST(TraceFileRotation, WritersAtOnceRotateOnceAndKeepEveryLine) {
  constexpr int kWriters = 8, kLinesEach = 8, kRounds = 40;
  ScratchFolder folder;
  const Paths paths(folder);
  for (int round = 0; round < kRounds; ++round) {
    remove(paths.path.c_str());
    remove(paths.rotated.c_str());
    std::string why;
    ASSERT_TRUE(RunWriters(paths.limit(), kWriters, kLinesEach, &why))
        << why << ", round " << round;
    const std::string older = ReadFile(paths.rotated);
    ASSERT_TRUE(CheckFiles(paths.limit(), kWriters, kLinesEach, kLinesPerFile,
                           kWriters * kLinesEach - kLinesPerFile))
        << "round " << round;
    // And each writer's lines start from its first: nothing was lost.
    std::vector<Written> lines;
    ASSERT_TRUE(ParseLines(older + ReadFile(paths.path), &lines, &why));
    std::map<int, int> first;
    for (const Written &w : lines) first.emplace(w.writer, w.number);
    for (const auto &entry : first) EXPECT_EQ(entry.second, 0) << "writer " << entry.first;
  }
}

// Many rotations in a row: 1600 lines make 40 full files; the last two are left, full.
TEST(TraceFileRotation, ManyRotationsLeaveTwoFullFiles) {
  constexpr int kWriters = 8, kLinesEach = 200;
  ScratchFolder folder;
  const Paths paths(folder);
  std::string why;
  ASSERT_TRUE(RunWriters(paths.limit(), kWriters, kLinesEach, &why)) << why;
  EXPECT_TRUE(CheckFiles(paths.limit(), kWriters, kLinesEach, kLinesPerFile, kLinesPerFile));
}

TEST(TraceFileRotation, AHandleFollowsTheFileAnotherRotated) {
  ScratchFolder folder;
  const Paths paths(folder);
  const TraceFileLimit limit = paths.limit(2 * kLineBytes);
  TraceFileHandle a = open_trace_file(paths.path.c_str());
  TraceFileHandle b = open_trace_file(paths.path.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  struct Step {
    TraceFileHandle handle;
    std::string line;
    TraceRotation rotation;
  };
  const Step steps[] = {
      {a, WriterLine(0, 0), TraceRotation::kNone},     {b, WriterLine(1, 0), TraceRotation::kNone},
      {a, WriterLine(0, 1), TraceRotation::kRotated},   // the file is full: a begins a new one
      {b, WriterLine(1, 1), TraceRotation::kFollowed},  // b's file has gone: b follows
      {a, WriterLine(0, 2), TraceRotation::kRotated},
  };
  for (const Step &step : steps) {
    const TraceAppend result =
        append_to_trace_file_rotating(step.handle, limit, step.line.data(), step.line.size());
    EXPECT_EQ(result.write, TraceWrite::kWritten) << step.line;
    EXPECT_EQ(result.rotation, step.rotation) << step.line;
  }
  close_trace_file(a);
  close_trace_file(b);
  EXPECT_EQ(ReadFile(paths.rotated), WriterLine(0, 1) + WriterLine(1, 1));
  EXPECT_EQ(ReadFile(paths.path), WriterLine(0, 2));
}

// A rotation that cannot happen stops the writing; the file does not grow past its limit.
TEST(TraceFileRotation, ARotationThatCannotHappenWritesNothing) {
  ScratchFolder folder;
  const Paths paths(folder);
  std::filesystem::create_directory(paths.rotated);
  const TraceFileLimit limit = paths.limit(2 * kLineBytes);
  TraceFileHandle file = open_trace_file(paths.path.c_str());
  ASSERT_NE(file, nullptr);
  const std::string line = WriterLine(0, 0);
  for (int i = 0; i < 2; ++i) {
    const TraceAppend result = append_to_trace_file_rotating(file, limit, line.data(), line.size());
    EXPECT_EQ(result.write, TraceWrite::kWritten);
  }
  for (int i = 0; i < 3; ++i) {
    const TraceAppend result = append_to_trace_file_rotating(file, limit, line.data(), line.size());
    EXPECT_EQ(result.write, TraceWrite::kFailed);
    EXPECT_EQ(result.rotation, TraceRotation::kCannotRotate);
  }
  close_trace_file(file);
  EXPECT_EQ(ReadFile(paths.path), line + line);
  EXPECT_TRUE(std::filesystem::is_directory(paths.rotated));
}

// The file at the path was moved away and a folder put in its place: the handle cannot follow.
TEST(TraceFileRotation, AReplacementThatIsRefusedIsNotFollowed) {
  ScratchFolder folder;
  const Paths paths(folder);
  TraceFileHandle file = open_trace_file(paths.path.c_str());
  ASSERT_NE(file, nullptr);
  std::filesystem::rename(paths.path, paths.rotated);
  std::filesystem::create_directory(paths.path);
  const std::string line = WriterLine(0, 0);
  const TraceAppend result =
      append_to_trace_file_rotating(file, paths.limit(), line.data(), line.size());
  EXPECT_EQ(result.write, TraceWrite::kFailed);
  EXPECT_EQ(result.rotation, TraceRotation::kCannotFollow);
  EXPECT_EQ(result.refusal, TraceFileRefusal::kNotRegularFile);
  close_trace_file(file);
  EXPECT_EQ(ReadFile(paths.rotated), "");
}

TEST(TraceFileOpen, CreatesAnEmptyFile) {
  ScratchFolder folder;
  const std::string path = folder.file("new.log");
  const TraceFileOpen opened = open_trace_file_checked(path.c_str());
  ASSERT_EQ(opened.refusal, TraceFileRefusal::kNone);
  ASSERT_NE(opened.file, nullptr);
  EXPECT_EQ(trace_file_size(opened.file), 0);
  EXPECT_EQ(append_trace_text(opened.file, "a line\n", 7), TraceWrite::kWritten);
  close_trace_file(opened.file);
  EXPECT_EQ(ReadFile(path), "a line\n");
}

// What may sit at the trace path on any system, and why the open refuses it. Nothing is written
// through a link, and a dangling one is not made to point at a new file.
TEST(TraceFileOpen, RefusesWhatIsNotAPlainFileOfItsOwn) {
  struct Row {
    const char *what;
    // Puts the thing at `path` (`target` is a plain file beside it); false when this system cannot.
    bool (*plant)(const std::string &path, const std::string &target);
    TraceFileRefusal refusal;
  };
  const Row rows[] = {
      {"a folder",
       [](const std::string &path, const std::string &) {
         return std::filesystem::create_directory(path);
       },
       TraceFileRefusal::kNotRegularFile},
      {"a second name of a file",
       [](const std::string &path, const std::string &target) {
         std::error_code error;
         std::filesystem::create_hard_link(target, path, error);
         return !error;
       },
       TraceFileRefusal::kLink},
      {"a symbolic link to a file",
       [](const std::string &path, const std::string &target) {
         std::error_code error;
         std::filesystem::create_symlink(target, path, error);
         return !error;
       },
       TraceFileRefusal::kLink},
      {"a dangling symbolic link",
       [](const std::string &path, const std::string &target) {
         std::error_code error;
         std::filesystem::create_symlink(target + ".missing", path, error);
         return !error;
       },
       TraceFileRefusal::kLink},
  };
  for (const Row &row : rows) {
    ScratchFolder folder;
    const std::string path = folder.file("trace.log"), target = folder.file("target.log");
    std::ofstream(target, std::ios::binary) << "theirs\n";
    if (!row.plant(path, target)) {
      printf("skipped: this system cannot make %s\n", row.what);
      continue;
    }
    const TraceFileOpen opened = open_trace_file_checked(path.c_str());
    EXPECT_EQ(opened.file, nullptr) << row.what;
    EXPECT_EQ(opened.refusal, row.refusal) << row.what;
    close_trace_file(opened.file);
    EXPECT_EQ(open_trace_file(path.c_str()), nullptr) << row.what;
    EXPECT_EQ(ReadFile(target), "theirs\n") << row.what;
    EXPECT_FALSE(std::filesystem::exists(target + ".missing")) << row.what;
  }
}

}  // namespace
}  // namespace platform
}  // namespace pdvkit
