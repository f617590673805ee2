// What the trace tests share: setting the trace's variables and reading the file it wrote.
#ifndef PDVKIT_TESTS_TRACE_TRACE_FILES_H_
#define PDVKIT_TESTS_TRACE_TRACE_FILES_H_

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pdvkit_test {

// Sets the variable in the process environment, which the library reads; empty unsets it.
inline void SetVariable(const char *name, const std::string &value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
#else
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
#endif
}

// A trace file of the running test's own, in the temporary folder: named after `prefix`, the test
// and the process, so that two suites on one machine never share one.
inline std::string TestTraceFile(const std::string &prefix) {
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  return ::testing::TempDir() + prefix +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
         std::to_string(pid) + ".log";
}

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool Exists(const std::string &path) {
  return std::ifstream(path).good();
}

inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The port's label of a line: what follows its time and pid ("COM1 = /dev/ttyUSB0").
inline std::string Label(const std::string &line) {
  const size_t pid = line.find("  pid ");
  const size_t start = pid == std::string::npos ? pid : line.find("  ", pid + 6);
  const size_t end = start == std::string::npos ? start : line.find("  ", start + 2);
  return end == std::string::npos ? std::string() : line.substr(start + 2, end - start - 2);
}

// What follows the time, pid and port of a line: "host > pad  02 41 ...".
inline std::string Event(const std::string &line) {
  const size_t pid = line.find("  pid ");
  const size_t label = pid == std::string::npos ? pid : line.find("  ", pid + 6);
  const size_t at = label == std::string::npos ? label : line.find("  ", label + 2);
  return at == std::string::npos ? line : line.substr(at + 2);
}

// Whether the line tells of the pad's open or close rather than of the line's traffic.
inline bool IsOpenOrClose(const std::string &line) {
  const std::string event = Event(line);
  return event.compare(0, 6, "open  ") == 0 || event == "close";
}

// The lines of the text without the notes (the masking rule at the start of each session) and
// without the pads' opens and closes.
inline std::vector<std::string> TrafficLines(const std::string &text) {
  std::vector<std::string> lines;
  for (const std::string &line : Lines(text)) {
    if (Event(line).compare(0, 6, "note  ") != 0 && !IsOpenOrClose(line)) lines.push_back(line);
  }
  return lines;
}

// The note at the start of each session of a masked trace.
constexpr char kRuleNote[] = "note  card data masked under rule 3";

// The pad's lines of a trace: their bytes, from the hex column, and their names.
struct PadLines {
  std::vector<std::string> bytes;
  std::vector<std::string> names;
  std::string joined;  // the bytes of all of them, one unit after the other
};

// The lines of one side (`direction` "pad > host" or "host > pad").
inline PadLines ReadPadLines(const std::string &text, const std::string &direction = "pad > host") {
  PadLines lines;
  for (const std::string &line : TrafficLines(text)) {
    const std::string event = Event(line);
    if (event.compare(0, 12, direction + "  ") != 0) continue;
    std::string bytes;
    size_t at = 12;
    while (at + 1 < event.size()) {
      bytes += static_cast<char>(std::stoi(event.substr(at, 2), nullptr, 16));
      at += 2;
      if (event.compare(at, 2, "  ") == 0) break;
      ++at;
    }
    lines.bytes.push_back(bytes);
    lines.names.push_back(event.substr(at + 2));
    lines.joined += bytes;
  }
  return lines;
}

// A 7-digit window of the card number that reaches into its hidden middle (all but the first 6
// and the last 4) and that `text` shows once what may stand between digits is taken out (blanks,
// dashes, dots, quotes, control characters); empty when there is none.
inline std::string LeakedWindow(const std::string &card, const std::string &text) {
  std::string digits;
  for (unsigned char c : text) {
    if (c >= 0x20 && c != ' ' && c != '-' && c != '.' && c != '\'') digits += static_cast<char>(c);
  }
  for (size_t k = 0; k + 7 <= card.size() && k + 4 < card.size(); ++k) {
    if (digits.find(card.substr(k, 7)) != std::string::npos) return card.substr(k, 7);
  }
  return "";
}

// Every way the trace may show the card: each line's bytes and names, and the bytes of the
// pad's units joined.
inline std::string Leak(const std::string &card, const PadLines &lines) {
  for (size_t i = 0; i < lines.bytes.size(); ++i) {
    for (const std::string *shown : {&lines.bytes[i], &lines.names[i]}) {
      const std::string window = LeakedWindow(card, *shown);
      if (!window.empty()) return window + " in line " + std::to_string(i);
    }
  }
  const std::string window = LeakedWindow(card, lines.joined);
  return window.empty() ? "" : window + " in the joined units";
}

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_TRACE_TRACE_FILES_H_
