// Xvfb is told to choose a free display itself (-displayfd) and to write its number to a pipe
// once it listens, so parallel test programs never race for a display number.
#include "keyboard/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace pdvkit_test {

bool XvfbServer::Start(const std::vector<std::string> &extra_arguments, std::string *error,
                       bool resets) {
  Stop();
  int ready[2];
  if (pipe(ready) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  std::vector<std::string> arguments = {"Xvfb",      "-displayfd", std::to_string(ready[1]),
                                        "-nolisten", "tcp",        "-screen",
                                        "0",         "320x240x24"};
  if (!resets) arguments.push_back("-noreset");
  arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string &a : arguments) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    close(ready[0]);
    close(ready[1]);
    return false;
  }
  if (pid == 0) {
    close(ready[0]);
    // Xvfb chats about its keymap on stderr; the test output has no use for it.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(ready[1]);
  pid_ = pid;

  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    const ssize_t n = read(ready[0], &c, 1);
    if (n <= 0) break;  // Xvfb ended (or could not be run) before it was ready
    number.push_back(c);
  }
  close(ready[0]);
  if (number.empty() || number.back() != '\n') {
    Stop();
    *error = "Xvfb did not start (is the xvfb package installed?)";
    return false;
  }
  number.pop_back();
  display_name_ = ":" + number;
  return true;
}

void XvfbServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  display_name_.clear();
}

}  // namespace pdvkit_test
