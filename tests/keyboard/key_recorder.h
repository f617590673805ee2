// A small X client for the keyboard tests: a mapped window holding the keyboard focus that records
// every key press and release it receives.
#ifndef PDVKIT_TESTS_KEYBOARD_KEY_RECORDER_H_
#define PDVKIT_TESTS_KEYBOARD_KEY_RECORDER_H_

#include <chrono>
#include <string>
#include <vector>

namespace pdvkit_test {

struct KeyEvent {
  bool press;  // false: release
  unsigned keycode;
  bool operator==(const KeyEvent &other) const {
    return press == other.press && keycode == other.keycode;
  }
};

// "down 10", "up 10", ... for failure messages.
std::string Describe(const std::vector<KeyEvent> &events);

// The press and release of one key, as StuffKbd gives them for one character.
std::vector<KeyEvent> Stroke(unsigned keycode);

// True when Xlib knows `name` as the name of a keysym.
bool IsKeysymName(const char *name);

class KeyRecorder {
 public:
  KeyRecorder() = default;
  KeyRecorder(const KeyRecorder &) = delete;
  KeyRecorder &operator=(const KeyRecorder &) = delete;
  ~KeyRecorder();

  // Connects to `display_name`, maps a window, gives it the focus. False with *error on failure.
  bool Open(const std::string &display_name, std::string *error);

  // Collects key events until `count` have come or `timeout` has passed, then goes on listening for
  // `quiet` so that events beyond `count` are caught as well.
  std::vector<KeyEvent> Collect(size_t count,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                std::chrono::milliseconds quiet = std::chrono::milliseconds(200));

  // The keycode that the server's keymap gives to the keysym named `keysym_name`; 0 when none.
  unsigned KeycodeOf(const char *keysym_name) const;

 private:
  void *display_ = nullptr;  // Display *
  unsigned long window_ = 0;
};

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_KEYBOARD_KEY_RECORDER_H_
