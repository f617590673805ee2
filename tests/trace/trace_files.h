// What the trace tests share: setting the trace's variables and reading the file it wrote.
#ifndef PDVKIT_TESTS_TRACE_TRACE_FILES_H_
#define PDVKIT_TESTS_TRACE_TRACE_FILES_H_

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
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

// What follows the time, pid and port of a line: "host > pad  02 41 ...".
inline std::string Event(const std::string &line) {
  const size_t at = line.find("  ", line.find("COM"));
  return at == std::string::npos ? line : line.substr(at + 2);
}

// The lines of the text without the notes (the masking rule at the start of each session).
inline std::vector<std::string> TrafficLines(const std::string &text) {
  std::vector<std::string> lines;
  for (const std::string &line : Lines(text)) {
    if (Event(line).compare(0, 6, "note  ") != 0) lines.push_back(line);
  }
  return lines;
}

// The note at the start of each session of a masked trace.
constexpr char kRuleNote[] = "note  card data masked under rule 2";

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_TRACE_TRACE_FILES_H_
