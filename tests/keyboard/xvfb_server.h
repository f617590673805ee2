// A private X server for the keyboard tests: Xvfb on a display number it picks itself.
#ifndef PDVKIT_TESTS_KEYBOARD_XVFB_SERVER_H_
#define PDVKIT_TESTS_KEYBOARD_XVFB_SERVER_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace pdvkit_test {

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer &) = delete;
  XvfbServer &operator=(const XvfbServer &) = delete;
  ~XvfbServer() { Stop(); }

  // Starts Xvfb with `extra_arguments` and waits (up to 20 s) until it accepts connections.
  // False with *error set when it could not be started. With `resets` the server starts afresh
  // each time its last client goes, as a server started by a display manager does; otherwise it
  // keeps its state.
  bool Start(const std::vector<std::string> &extra_arguments, std::string *error,
             bool resets = false);
  // Ends the server and waits for it; nothing when it is not running.
  void Stop();

  // ":N", valid after a successful Start.
  const std::string &display_name() const { return display_name_; }

 private:
  pid_t pid_ = -1;
  std::string display_name_;
};

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_KEYBOARD_XVFB_SERVER_H_
