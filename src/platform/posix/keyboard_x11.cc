// Keyboard injection on Linux: fake key events through the XTEST extension of the X server named
// by DISPLAY. libX11 and libXtst are loaded at run time, so the library loads and runs on a
// machine without them; there, or without a display or without XTEST, nothing is injected.
#include "platform/posix/keyboard_x11.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/platform.h"

namespace pdvkit {
namespace platform {

namespace {

// ---- The few Xlib and XTEST entry points used, declared from their documentation ---------------
// A Display is opaque here; KeySym is an XID, an unsigned long in the client library; KeyCode is
// an unsigned char; Bool is int.
struct XDisplay;
using XKeySym = unsigned long;
using XKeyCode = unsigned char;
constexpr XKeySym kNoSymbol = 0;

struct XLibrary {
  XDisplay *(*open_display)(const char *name);
  int (*close_display)(XDisplay *display);
  int (*sync)(XDisplay *display, int discard);
  XKeySym (*string_to_keysym)(const char *name);
  XKeyCode (*keysym_to_keycode)(XDisplay *display, XKeySym keysym);
  int (*test_query_extension)(XDisplay *display, int *event_base, int *error_base, int *major,
                              int *minor);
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
                resolve(x11, "XCloseDisplay", &x.close_display) && resolve(x11, "XSync", &x.sync) &&
                resolve(x11, "XStringToKeysym", &x.string_to_keysym) &&
                resolve(x11, "XKeysymToKeycode", &x.keysym_to_keycode) &&
                resolve(xtst, "XTestQueryExtension", &x.test_query_extension) &&
                resolve(xtst, "XTestFakeKeyEvent", &x.test_fake_key_event);
  return x;
}

const XLibrary &x_library() {
  static const XLibrary kLibrary = load_x_library();  // first use is thread-safe
  return kLibrary;
}

// Opening and closing connections touch Xlib's process-wide state, which is unguarded unless the
// host called XInitThreads; requests on separate connections are independent.
std::mutex g_connection_lock;

// One run of key events on the calling thread, from its first injectable key to keys_done. The
// connection lives only for the run: a connection kept between calls would outlive a restart of
// the X server, and Xlib's default handler for a lost connection ends the whole process. A fresh
// connection per run fails cleanly instead, and follows DISPLAY as it is at the time of the call.
struct Run {
  XDisplay *display;
  bool tried;  // connecting is attempted once per run, even when it fails
};
thread_local Run t_run{nullptr, false};

XDisplay *open_injector() {
  const XLibrary &x = x_library();
  if (!x.available) return nullptr;
  std::lock_guard<std::mutex> hold(g_connection_lock);
  XDisplay *display = x.open_display(nullptr);  // the display named by DISPLAY
  if (display == nullptr) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Faking events on a server without XTEST would make libXtst complain on stderr.
  if (!x.test_query_extension(display, &event_base, &error_base, &major, &minor)) {
    x.close_display(display);
    return nullptr;
  }
  return display;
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
    run.display = open_injector();
  }
  const XLibrary &x = x_library();
  if (run.display == nullptr || !x.available) return;
  const XKeySym keysym = x.string_to_keysym(name);
  if (keysym == kNoSymbol) return;
  // A keysym that the server's keymap does not hold has no key to press.
  const XKeyCode keycode = x.keysym_to_keycode(run.display, keysym);
  if (keycode == 0) return;
  x.test_fake_key_event(run.display, keycode, key_up ? 0 : 1, 0);
}

void keys_done() {
  Run &run = t_run;
  if (run.display != nullptr) {
    const XLibrary &x = x_library();  // loaded already: the run has a connection
    if (x.available) {
      // A round trip, not just a flush: when it returns the server has taken every event.
      x.sync(run.display, 0);
      std::lock_guard<std::mutex> hold(g_connection_lock);
      x.close_display(run.display);
    }
  }
  run = Run{nullptr, false};
}

}  // namespace platform
}  // namespace pdvkit
