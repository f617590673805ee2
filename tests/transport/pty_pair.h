// A pseudo-terminal made for one test: the test plays the far side on the master, and the port
// under test opens the slave through PDVKIT_COM<n>.
#ifndef PDVKIT_TESTS_TRANSPORT_PTY_PAIR_H_
#define PDVKIT_TESTS_TRANSPORT_PTY_PAIR_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace pdvkit_test {

class PtyPair {
 public:
  // Makes the pair and sets PDVKIT_COM<port> to the slave's path.
  explicit PtyPair(uint8_t port);
  ~PtyPair();
  PtyPair(const PtyPair &) = delete;
  PtyPair &operator=(const PtyPair &) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  const std::string &slave_path() const { return slave_path_; }

  // Writes to the far side (they arrive as input of the port).
  bool send(const std::vector<uint8_t> &bytes);
  // Collects what the port wrote, until `count` bytes came or `timeout_ms` passed.
  std::vector<uint8_t> receive(size_t count, int timeout_ms);
  // Closes the master: for the port, the device has gone.
  void close_master();

 private:
  uint8_t port_;
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_TRANSPORT_PTY_PAIR_H_
