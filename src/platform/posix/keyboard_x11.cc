// Keyboard injection on Linux: fake key events through the XTEST extension of the X server named
// by DISPLAY. libX11 and libXtst are loaded at run time, so the library loads and runs on a
// machine without them; there, or without a display or without XTEST, nothing is injected.
#include "platform/posix/keyboard_x11.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/keyboard_x11_display.h"
#include "platform/posix/pipe_signal.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's name, for matching types

namespace pdvkit {
namespace platform {

namespace {

// ---- The few Xlib and XTEST entry points used, declared from their documentation ---------------
// A Display is opaque here, under Xlib's own name for the structure, so that a host's I/O error
// handler, called through the pointer the library keeps, has the type it was written with. KeySym
// is an XID, an unsigned long in the client library; KeyCode is an unsigned char; Bool is int.
using XDisplay = ::_XDisplay;
using XKeySym = unsigned long;
using XKeyCode = unsigned char;
using XIOErrorHandler = int (*)(XDisplay *display);
using XIOErrorExitHandler = void (*)(XDisplay *display, void *user_data);
constexpr XKeySym kNoSymbol = 0;

struct XLibrary {
  XDisplay *(*open_display)(const char *name);
  int (*close_display)(XDisplay *display);
  int (*connection_number)(XDisplay *display);
  XKeySym (*string_to_keysym)(const char *name);
  XKeyCode (*keysym_to_keycode)(XDisplay *display, XKeySym keysym);
  XIOErrorHandler (*set_io_error_handler)(XIOErrorHandler handler);
  // libX11 1.8 and later; null before. The same releases make Xlib thread-safe as it loads.
  void (*set_io_error_exit_handler)(XDisplay *display, XIOErrorExitHandler handler, void *data);
  int (*query_extension)(XDisplay *display, const char *name, int *major_opcode, int *first_event,
                         int *first_error);
  int (*test_fake_key_event)(XDisplay *display, unsigned int keycode, int is_press,
                             unsigned long delay);
  bool available;
};

template <typename Function>
bool resolve(void *library, const char *name, Function *function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

XLibrary load_x_library() {
  XLibrary x{};
  // The libraries stay loaded for the life of the process: unloading libX11 is not safe while
  // other parts of the process may have registered with it.
  void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return x;
  void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xtst == nullptr) return x;
  x.available = resolve(x11, "XOpenDisplay", &x.open_display) &&
                resolve(x11, "XCloseDisplay", &x.close_display) &&
                resolve(x11, "XConnectionNumber", &x.connection_number) &&
                resolve(x11, "XStringToKeysym", &x.string_to_keysym) &&
                resolve(x11, "XKeysymToKeycode", &x.keysym_to_keycode) &&
                resolve(x11, "XSetIOErrorHandler", &x.set_io_error_handler) &&
                resolve(x11, "XQueryExtension", &x.query_extension) &&
                resolve(xtst, "XTestFakeKeyEvent", &x.test_fake_key_event);
  resolve(x11, "XSetIOErrorExitHandler", &x.set_io_error_exit_handler);
  return x;
}

const XLibrary &x_library() {
  static const XLibrary kLibrary = load_x_library();  // first use is thread-safe
  return kLibrary;
}

using Clock = std::chrono::steady_clock;

// A call has this long from its first key: the display must answer the check within the first
// budget, and whatever is still waiting on the server at the second is cut off.
constexpr std::chrono::milliseconds kCheckBudget(900);
constexpr std::chrono::milliseconds kCallBudget(1500);

// ---- Lost connections --------------------------------------------------------------------------
// Xlib reports a lost connection to the process-wide I/O error handler, whose default prints and
// ends the process, and then to the connection's exit handler, whose default ends it too. The
// library's handler answers for the connection of the call running on its thread and passes every
// other display to the handler it replaced, so a host's own connections keep their handling.

// The run of key events on this thread, from its first injectable key to keys_done. The
// connection lives only for the run: nothing is kept between calls. Xlib writes to the socket
// without guarding against SIGPIPE, so a server that dies in the middle of a run would end the
// host: the run holds SIGPIPE off this thread from its first key to its end.
class Watchdog;
struct Run {
  XDisplay *display;
  bool tried;  // connecting is attempted once per run, even when it fails
  bool lost;   // the connection broke; nothing more is sent on it
  Clock::time_point deadline;
  Watchdog *watchdog;
  PipeSignalHold pipe_signal;
  // The X key of each virtual-key code (0: none), looked up before the first event; see
  // look_up_keys.
  XKeyCode keycodes[256];
};
thread_local Run t_run{nullptr, false, false, {}, nullptr, {}, {}};

std::atomic<XIOErrorHandler> g_replaced_handler{nullptr};
std::mutex g_handler_lock;

int on_io_error(XDisplay *display) {
  if (display != nullptr && display == t_run.display) {
    t_run.lost = true;
    return 0;  // the exit handler follows, and then the call returns to the library
  }
  const XIOErrorHandler replaced = g_replaced_handler.load();
  return replaced != nullptr ? replaced(display) : 0;
}

void on_io_error_exit(XDisplay * /*display*/, void * /*data*/) {
  t_run.lost = true;
}

// Put in on every call, not once: a host that sets its own handler after an earlier call is
// chained behind this one instead of receiving the library's connection.
void install_io_error_handler(const XLibrary &x) {
  std::lock_guard<std::mutex> hold(g_handler_lock);
  const XIOErrorHandler previous = x.set_io_error_handler(on_io_error);
  if (previous != on_io_error) g_replaced_handler.store(previous);
}

// Shuts the connection's socket down when the call's deadline passes, which turns any wait of
// Xlib's on the server (a reply, room to write) into a lost connection. It holds its own
// descriptor of the socket, so it never touches a descriptor number that Xlib has closed and the
// process may have reused.
class Watchdog {
 public:
  Watchdog(int socket, Clock::time_point deadline)
      : socket_(socket), deadline_(deadline), thread_([this] { watch(); }) {}
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
    close(socket_);
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> hold(lock_);
    if (!wake_.wait_until(hold, deadline_, [this] { return done_; })) {
      shutdown(socket_, SHUT_RDWR);
    }
  }

  const int socket_;
  const Clock::time_point deadline_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// Without libX11's exit handler (before 1.8) Xlib ends the process after any I/O error, and is
// not thread-safe unless the host called XInitThreads: connections are then opened and closed
// one at a time, and the watchdog is not armed, since cutting the connection would end the host.
std::mutex g_old_xlib_lock;

// libXtst keeps one process-wide record of the displays it has served, which it adds to on a
// display's first fake event and takes from when the display closes; concurrent calls on separate
// connections lose entries of it (LeakSanitizer shows them). Those two steps go one at a time;
// each is bounded by its call's watchdog, so no call waits long behind another.
std::mutex g_extension_record_lock;

void fake_key_event(const XLibrary &x, XDisplay *display, XKeyCode keycode, bool key_up) {
  std::lock_guard<std::mutex> hold(g_extension_record_lock);
  x.test_fake_key_event(display, keycode, key_up ? 0 : 1, 0);
}

// Closes the run's connection (a lost one too: Xlib then only frees it), then ends its watchdog,
// which still bounds the round trip that closing makes.
void close_injector(Run *run) {
  const XLibrary &x = x_library();
  if (!x.available) return;  // a run has a display only when the library is there
  {
    std::unique_lock<std::mutex> hold(g_old_xlib_lock, std::defer_lock);
    if (x.set_io_error_exit_handler == nullptr) hold.lock();
    std::lock_guard<std::mutex> record(g_extension_record_lock);
    x.close_display(run->display);
  }
  run->display = nullptr;
  delete run->watchdog;
  run->watchdog = nullptr;
}

// Every key of the run is looked up before its first event. The first fake event can make the
// server switch the core keyboard to its XTEST device and tell the clients that the keymap
// changed; Xlib's next keymap lookup then fetches the map again, and a connection lost during
// that fetch crashes libX11 1.8 inside XKeysymToKeycode instead of failing the lookup. After the
// first event only XTestFakeKeyEvent and XCloseDisplay touch the connection.
void look_up_keys(const XLibrary &x, Run *run);

bool open_injector(Run *run) {
  const XLibrary &x = x_library();
  if (!x.available) return false;
  char name[kMaxDisplayName + 1];
  if (!copy_display_name(name)) return false;
  // Xlib waits for a connection's set-up without a time limit, holding a lock that every other
  // XOpenDisplay of the process needs: a display that accepts and never answers must not get
  // that far.
  const int checked = check_display(name, Clock::now() + kCheckBudget);
  if (checked < 0) return false;
  install_io_error_handler(x);
  const bool new_xlib = x.set_io_error_exit_handler != nullptr;
  XDisplay *display = nullptr;
  {
    std::unique_lock<std::mutex> hold(g_old_xlib_lock, std::defer_lock);
    if (!new_xlib) hold.lock();
    display = x.open_display(name);
  }
  close(checked);
  if (display == nullptr) return false;
  run->display = display;
  if (new_xlib) {
    x.set_io_error_exit_handler(display, on_io_error_exit, nullptr);
    const int socket = fcntl(x.connection_number(display), F_DUPFD_CLOEXEC, 0);
    if (socket >= 0) run->watchdog = new Watchdog(socket, run->deadline);
    if (run->watchdog == nullptr) {  // no call without its bound
      close_injector(run);
      return false;
    }
  }
  int opcode = 0, first_event = 0, first_error = 0;
  // Faking events on a server without XTEST would make libXtst complain on stderr. The core
  // query is one round trip; libXtst's own asks the server for its version as well.
  if (!x.query_extension(display, "XTEST", &opcode, &first_event, &first_error) || run->lost) {
    close_injector(run);
    return false;
  }
  look_up_keys(x, run);
  if (run->lost) {
    close_injector(run);
    return false;
  }
  return true;
}

// Digit, letter, keypad and function keys come in runs of consecutive codes.
const char *const kDigitKeys[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char *const kLetterKeys[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                   "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
const char *const kKeypadDigitKeys[] = {"KP_0", "KP_1", "KP_2", "KP_3", "KP_4",
                                        "KP_5", "KP_6", "KP_7", "KP_8", "KP_9"};
const char *const kFunctionKeys[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                     "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                     "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

// The other keys, by code. Codes missing here and from the runs above (mouse buttons, IME keys,
// reserved and unassigned codes) have no X key.
struct NamedKey {
  uint8_t code;
  const char *keysym;
};
const NamedKey kNamedKeys[] = {
    {0x03, "Break"},  // VK_CANCEL, Ctrl+Break
    {0x08, "BackSpace"},
    {0x09, "Tab"},
    {0x0C, "Clear"},
    {0x0D, "Return"},
    {0x10, "Shift_L"},  // VK_SHIFT, either Shift: the left one
    {0x11, "Control_L"},
    {0x12, "Alt_L"},  // VK_MENU
    {0x13, "Pause"},
    {0x14, "Caps_Lock"},
    {0x1B, "Escape"},
    {0x20, "space"},
    {0x21, "Prior"},  // Page Up
    {0x22, "Next"},   // Page Down
    {0x23, "End"},
    {0x24, "Home"},
    {0x25, "Left"},
    {0x26, "Up"},
    {0x27, "Right"},
    {0x28, "Down"},
    {0x29, "Select"},
    {0x2A, "Print"},  // VK_PRINT
    {0x2B, "Execute"},
    {0x2C, "Print"},  // VK_SNAPSHOT, Print Screen
    {0x2D, "Insert"},
    {0x2E, "Delete"},
    {0x2F, "Help"},
    {0x5B, "Super_L"},  // the Windows keys
    {0x5C, "Super_R"},
    {0x5D, "Menu"},  // VK_APPS
    {0x5F, "XF86Sleep"},
    {0x6A, "KP_Multiply"},
    {0x6B, "KP_Add"},
    {0x6C, "KP_Separator"},
    {0x6D, "KP_Subtract"},
    {0x6E, "KP_Decimal"},
    {0x6F, "KP_Divide"},
    {0x90, "Num_Lock"},
    {0x91, "Scroll_Lock"},
    {0xA0, "Shift_L"},
    {0xA1, "Shift_R"},
    {0xA2, "Control_L"},
    {0xA3, "Control_R"},
    {0xA4, "Alt_L"},
    {0xA5, "Alt_R"},
    {0xA6, "XF86Back"},
    {0xA7, "XF86Forward"},
    {0xA8, "XF86Refresh"},
    {0xA9, "XF86Stop"},
    {0xAA, "XF86Search"},
    {0xAB, "XF86Favorites"},
    {0xAC, "XF86HomePage"},
    {0xAD, "XF86AudioMute"},
    {0xAE, "XF86AudioLowerVolume"},
    {0xAF, "XF86AudioRaiseVolume"},
    {0xB0, "XF86AudioNext"},
    {0xB1, "XF86AudioPrev"},
    {0xB2, "XF86AudioStop"},
    {0xB3, "XF86AudioPlay"},
    {0xB4, "XF86Mail"},
    {0xB5, "XF86AudioMedia"},
    {0xB6, "XF86Launch0"},
    {0xB7, "XF86Launch1"},
    // The OEM punctuation keys of a US layout, by their unshifted symbol.
    {0xBA, "semicolon"},
    {0xBB, "equal"},
    {0xBC, "comma"},
    {0xBD, "minus"},
    {0xBE, "period"},
    {0xBF, "slash"},
    {0xC0, "grave"},
    {0xDB, "bracketleft"},
    {0xDC, "backslash"},
    {0xDD, "bracketright"},
    {0xDE, "apostrophe"},
    {0xE2, "less"},  // the extra key beside the left Shift of 102-key keyboards
};

void look_up_keys(const XLibrary &x, Run *run) {
  for (unsigned code = 0; code < 256 && !run->lost; ++code) {
    run->keycodes[code] = 0;
    const char *name = keysym_name_for_virtual_key(static_cast<uint8_t>(code));
    if (name == nullptr) continue;
    const XKeySym keysym = x.string_to_keysym(name);
    // A keysym that the server's keymap does not hold has no key to press.
    if (keysym != kNoSymbol) run->keycodes[code] = x.keysym_to_keycode(run->display, keysym);
  }
}

}  // namespace

const char *keysym_name_for_virtual_key(uint8_t code) {
  if (code >= 0x30 && code <= 0x39) return kDigitKeys[code - 0x30];
  if (code >= 0x41 && code <= 0x5A) return kLetterKeys[code - 0x41];  // the unshifted letter
  if (code >= 0x60 && code <= 0x69) return kKeypadDigitKeys[code - 0x60];
  if (code >= 0x70 && code <= 0x87) return kFunctionKeys[code - 0x70];
  for (const NamedKey &key : kNamedKeys) {
    if (key.code == code) return key.keysym;
  }
  return nullptr;
}

void inject_key(uint8_t code, bool key_up) {
  const char *name = keysym_name_for_virtual_key(code);
  if (name == nullptr) return;
  Run &run = t_run;
  if (!run.tried) {
    run.tried = true;
    run.deadline = Clock::now() + kCallBudget;
    hold_pipe_signal(&run.pipe_signal);
    if (!open_injector(&run)) return;
  }
  const XLibrary &x = x_library();
  if (run.display == nullptr || run.lost || !x.available) return;
  const XKeyCode keycode = run.keycodes[code];
  if (keycode == 0) return;
  fake_key_event(x, run.display, keycode, key_up);
}

void keys_done() {
  Run &run = t_run;
  // Closing makes the round trip that ends the run: XCloseDisplay waits until the server has
  // taken every event, so no sync of its own is needed first.
  if (run.display != nullptr) close_injector(&run);
  release_pipe_signal(&run.pipe_signal);
  run = Run{nullptr, false, false, {}, nullptr, {}, {}};
}

}  // namespace platform
}  // namespace pdvkit
