// The pdvkit CLI on Windows: the console written in UTF-16, redirected output in UTF-8, the trace's
// file in the user's temporary folder, the environment of the process. Only calls that Windows XP
// has.
#include "platform.h"

#include <windows.h>

#include <string>

namespace pdvkit_cli {
namespace {

// The console behind `stream`, or null when the stream goes to a file or a pipe.
HANDLE console_of(FILE *stream) {
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

// Writes UTF-16 text to a console, in pieces: old consoles take a bounded amount at a time.
void write_console(FILE *stream, HANDLE console, const wchar_t *wide, size_t length) {
  fflush(stream);
  constexpr size_t kPiece = 4096;
  for (size_t done = 0; done < length;) {
    const DWORD count = static_cast<DWORD>(length - done < kPiece ? length - done : kPiece);
    DWORD written = 0;
    if (!WriteConsoleW(console, wide + done, count, &written, nullptr)) return;
    done += count;
  }
}

}  // namespace

void write_text(FILE *stream, const char *text, size_t length) {
  const HANDLE console = console_of(stream);
  if (console != nullptr) {
    // Latin-1 is the first 256 code points: each byte widens to its UTF-16 unit.
    std::wstring wide(text, text + length);
    for (wchar_t &unit : wide) unit = static_cast<unsigned char>(unit);
    write_console(stream, console, wide.data(), wide.size());
    return;
  }
  std::string utf8;
  utf8.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  fwrite(utf8.data(), 1, utf8.size(), stream);
}

void write_utf8(FILE *stream, const char *text, size_t length) {
  const HANDLE console = console_of(stream);
  if (console == nullptr || length == 0) {
    fwrite(text, 1, length, stream);
    return;
  }
  const int size = static_cast<int>(length);
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, size, nullptr, 0);
  if (units <= 0) return;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, size, &wide[0], units);
  write_console(stream, console, wide.data(), wide.size());
}

const char kOutputNote[] =
    "On a console the text is written as UTF-16, which shows in any code page; redirected to a\n"
    "file or a pipe, it is written as UTF-8.\n";

const char kPortHelp[] =
    "  --port N       the pad on COM port N (\\\\.\\COMN)\n"
    "  --device NAME  the pad on the port NAME: COMn, or a name after \\\\.\\, or behind a\n"
    "                 device server: tcp://HOST:PORT (raw) or rfc2217://HOST:PORT\n";

// cmd.exe has no printf: a session's commands come from a file.
const char kPinpadExamples[] =
    "  pdvkit pinpad --port 1 --trace A1\n"
    "  pdvkit pinpad --device COM3 --json A1\n"
    "  pdvkit pinpad --port 1 --json - < commands.txt\n";

bool is_terminal(FILE *stream) {
  if (stream == stdin) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  }
  return console_of(stream) != nullptr;
}

void write_stderr_now(const char *text, size_t length) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

namespace {

void (*ending_cleanup)() = nullptr;

// Runs on a thread of its own; FALSE leaves the event to the default handler, which ends the
// process.
BOOL WINAPI end_by_console_event(DWORD) {
  if (ending_cleanup != nullptr) ending_cleanup();
  return FALSE;
}

}  // namespace

void on_ending_signal(void (*cleanup)()) {
  ending_cleanup = cleanup;
  SetConsoleCtrlHandler(end_by_console_event, TRUE);
}

namespace {

void (*cancelling_handler)(int) = nullptr;

// The console's events as the signals they stand for on Linux.
constexpr int kInterrupt = 2;  // SIGINT: Ctrl-C
constexpr int kBreak = 21;     // SIGBREAK: Ctrl-Break
constexpr int kHangUp = 1;     // SIGHUP: the console closes

BOOL WINAPI cancel_by_console_event(DWORD event) {
  int signal_number = 0;
  switch (event) {
    case CTRL_C_EVENT:
      signal_number = kInterrupt;
      break;
    case CTRL_BREAK_EVENT:
      signal_number = kBreak;
      break;
    case CTRL_CLOSE_EVENT:
      signal_number = kHangUp;
      break;
    default:
      return FALSE;  // a log-off or shutdown ends the process as before
  }
  cancelling_handler(signal_number);
  // After a close event's handler returns the system ends the process at once: this thread
  // waits instead, and end_as_signal ends it once the run has ended in order (the system allows
  // some seconds).
  if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void on_cancelling_signal(void (*cancel)(int signal_number)) {
  cancelling_handler = cancel;
  SetConsoleCtrlHandler(cancel_by_console_event, TRUE);
}

void end_as_signal(int signal_number) {
  fflush(stdout);
  fflush(stderr);
  ExitProcess(static_cast<UINT>(128 + signal_number));
}

bool make_temporary_file(std::string *path, std::string *error) {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > sizeof folder || GetTempFileNameA(folder, "pdv", 0, name) == 0) {
    *error = "cannot make a file for the trace in the temporary folder: " +
             system_error_text(GetLastError());
    return false;
  }
  *path = name;
  return true;
}

void set_environment(const std::string &name, const std::string &value) {
  SetEnvironmentVariableA(name.c_str(), value.c_str());
}

std::string system_error_text(unsigned long code) {
  return "Windows error " + std::to_string(code);
}

// Windows tells whether a COM port is held only to a program that opens it, and an open raises DTR
// and RTS: unknown.
int port_busy(const std::string &) {
  return -1;
}

// Keys go to the desktop that takes input; a service, or a program whose session has none, has
// nowhere to type.
bool keyboard_ready(std::string *why) {
  const HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (desktop == nullptr) {
    *why = "no desktop takes keyboard input here (a service, or a locked session)";
    return false;
  }
  CloseDesktop(desktop);
  return true;
}

const char kTypeTarget[] =
    "The keys go to the window that has the focus on the desktop that takes input. Without one\n"
    "(a service, a locked session), nothing is typed and the exit status is 1.\n";

void sleep_ms(unsigned long milliseconds) {
  Sleep(static_cast<DWORD>(milliseconds));
}

namespace {

struct ThreadStart {
  void (*routine)(void *argument);
  void *argument;
};

DWORD WINAPI run_thread(void *start) {
  const ThreadStart run = *static_cast<ThreadStart *>(start);
  delete static_cast<ThreadStart *>(start);
  run.routine(run.argument);
  return 0;
}

}  // namespace

ThreadHandle start_thread(void (*routine)(void *argument), void *argument) {
  ThreadStart *start = new ThreadStart{routine, argument};
  const HANDLE thread = CreateThread(nullptr, 0, run_thread, start, 0, nullptr);
  if (thread == nullptr) delete start;
  return thread;
}

void join_thread(ThreadHandle thread) {
  WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
  CloseHandle(static_cast<HANDLE>(thread));
}

}  // namespace pdvkit_cli
