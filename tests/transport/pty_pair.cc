// A pseudo-terminal pair for the transport tests.
#include "transport/pty_pair.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace pdvkit_test {

// Opens a pseudo-terminal master, publishes the slave's path in an environment variable and moves
// bytes over the master for the test. The object owns the master descriptor; it stays -1 if any
// setup step fails, and then no variable is set. The port under test must be opened while the
// object lives, as destruction removes the variable.
PtyPair::PtyPair(uint8_t port) : port_(port) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    close(master);
    return;
  }
  slave_path_ = ptsname(master);
  master_ = master;
  const std::string variable = "PDVKIT_COM" + std::to_string(port_);
  setenv(variable.c_str(), slave_path_.c_str(), 1);
}

PtyPair::~PtyPair() {
  close_master();
  const std::string variable = "PDVKIT_COM" + std::to_string(port_);
  unsetenv(variable.c_str());
}

bool PtyPair::send(const std::vector<uint8_t> &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a short one continues from the first unsent byte.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::vector<uint8_t> PtyPair::receive(size_t count, int timeout_ms) {
  std::vector<uint8_t> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd in = {master_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which ends the loop.
    if (poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t chunk[256];
    ssize_t n = read(master_, chunk, sizeof chunk);
    // End of file or an error returns what was collected so far.
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

void PtyPair::close_master() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

}  // namespace pdvkit_test
