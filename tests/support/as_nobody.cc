// A child process that has become nobody.
#include "support/as_nobody.h"

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pdvkit_test {

// Forks a child that drops its groups and ids, runs the work there and pipes the returned text
// back; true only if the child exits with 0.
bool run_as_nobody(const std::function<std::string()> &work, std::string *output) {
  constexpr uid_t kNobody = 65534;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return false;
  }
  if (child == 0) {
    close(pipe_ends[0]);
    // The user id goes last: once it is given up, the group calls would be refused.
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(2);
    }
    const std::string text = work();
    for (size_t sent = 0; sent < text.size();) {
      const ssize_t n = write(pipe_ends[1], text.data() + sent, text.size() - sent);
      if (n <= 0) _exit(3);
      sent += static_cast<size_t>(n);
    }
    _exit(0);
  }
  // While the parent held this end open, read would never report end of file.
  close(pipe_ends[1]);
  output->clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
    output->append(buffer, static_cast<size_t>(n));
  }
  close(pipe_ends[0]);
  int status = 0;
  // Reaped only after the pipe is drained, since a child blocked on a full pipe cannot exit.
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pdvkit_test
