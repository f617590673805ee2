// The recorder links libX11 directly; only the library itself must do without it.
#include "keyboard/key_recorder.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace pdvkit_test {
namespace {

// The header declares the connection as void * and so needs no Xlib include; each use of it here
// casts it back.
Display *AsDisplay(void *display) {
  return static_cast<Display *>(display);
}

}  // namespace

std::string Describe(const std::vector<KeyEvent> &events) {
  std::string text = "[";
  for (const KeyEvent &e : events) {
    // A size above 1 means an event already follows the bracket, so one stroke of key 10 gives
    // "[down 10, up 10]".
    if (text.size() > 1) text += ", ";
    text += (e.press ? "down " : "up ") + std::to_string(e.keycode);
  }
  return text + "]";
}

bool IsKeysymName(const char *name) {
  return XStringToKeysym(name) != NoSymbol;
}

std::vector<KeyEvent> Stroke(unsigned keycode) {
  return {{true, keycode}, {false, keycode}};
}

KeyRecorder::~KeyRecorder() {
  if (display_ != nullptr) XCloseDisplay(AsDisplay(display_));
}

bool KeyRecorder::Open(const std::string &display_name, std::string *error) {
  Display *display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) {
    *error = "cannot connect to X display " + display_name;
    return false;
  }
  // Stored before the steps that can still fail, so the destructor closes the connection even when
  // Open returns false.
  display_ = display;
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 200, 100, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  window_ = window;
  // Must precede the mapping: without StructureNotifyMask no MapNotify would arrive and the loop
  // below would wait forever.
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapRaised(display, window);
  XEvent event;
  do {
    XNextEvent(display, &event);  // no window manager: MapNotify comes straight away
  } while (event.type != MapNotify);
  // X refuses the focus to a window that is not yet viewable, hence the wait for MapNotify first.
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus != window) {
    *error = "the recorder's window did not get the keyboard focus";
    return false;
  }
  while (XPending(display) > 0) XNextEvent(display, &event);  // focus and map noise
  return true;
}

std::vector<KeyEvent> KeyRecorder::Collect(size_t count, std::chrono::milliseconds timeout,
                                           std::chrono::milliseconds quiet) {
  Display *display = AsDisplay(display_);
  std::vector<KeyEvent> events;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool counted = false;
  for (;;) {
    // Empties Xlib's own queue before poll, which sees only the socket and would sleep on events
    // already read from it.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == KeyPress || event.type == KeyRelease) {
        events.push_back({event.type == KeyPress, event.xkey.keycode});
      }
    }
    const auto now = std::chrono::steady_clock::now();
    // Switches the deadline once, from timeout to quiet; later events do not extend it. With count
    // 0 this happens on the first pass, so Collect(0, 0 ms, 300 ms) listens for 300 ms.
    if (!counted && events.size() >= count) {
      counted = true;
      deadline = now + quiet;
    }
    if (now >= deadline) break;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // The cast rounds down: with 0.4 ms left it gives 0, and the added 1 keeps the loop from
    // spinning until the deadline.
    poll(&p, 1, static_cast<int>(left.count()) + 1);
  }
  return events;
}

// Gives 0 both for a name Xlib does not know and for a keysym that no key carries.
unsigned KeyRecorder::KeycodeOf(const char *keysym_name) const {
  const KeySym keysym = XStringToKeysym(keysym_name);
  if (keysym == NoSymbol) return 0;
  return XKeysymToKeycode(AsDisplay(display_), keysym);
}

}  // namespace pdvkit_test
