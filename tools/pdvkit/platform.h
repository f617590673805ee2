// What the pdvkit CLI does differently on each platform, in whole files chosen by the build:
// posix/ on Linux, win32/ on Windows. The commands call only these.
#ifndef PDVKIT_TOOLS_PDVKIT_PLATFORM_H_
#define PDVKIT_TOOLS_PDVKIT_PLATFORM_H_

#include <stddef.h>
#include <stdio.h>

#include <string>

namespace pdvkit_cli {

// Writes `length` bytes of the CLI's text to `stream` (stdout or stderr). On Linux the bytes go
// out as they are. On Windows the text is Latin-1, as the library takes it: a console is written
// in UTF-16, so that every code page shows it, and a redirected stream gets UTF-8.
void write_text(FILE *stream, const char *text, size_t length);
// The same for UTF-8 text: as it is on Linux and when redirected on Windows; a Windows console is
// written in UTF-16.
void write_utf8(FILE *stream, const char *text, size_t length);

// How the CLI writes, for `pdvkit --help`: a line and its end, or nothing where there is nothing
// to say.
extern const char kOutputNote[];

// The help lines of `pinpad --port` and `pinpad --device`: how the platform names a port.
extern const char kPortHelp[];

// The examples at the end of `pdvkit pinpad --help`, in the platform's shell: a line each.
extern const char kPinpadExamples[];

// Whether `stream` (stdin, stdout or stderr) is a terminal or console a person reads.
bool is_terminal(FILE *stream);

// Writes `length` bytes to standard error at once, unbuffered, as a signal handler may.
void write_stderr_now(const char *text, size_t length);

// Has `cleanup` called when the run is ended by a signal (Ctrl-C, kill, the terminal closing; on
// Windows the console's Ctrl-C and close), before the process ends as that signal ends it (128 + N
// as the shell reports it). `cleanup` may do only what a signal handler may: write_stderr_now.
void on_ending_signal(void (*cleanup)());

// Has `cancel` called with the signal's number when SIGINT, SIGTERM or SIGHUP comes (on Windows
// Ctrl-C as 2, Ctrl-Break as 21 and the console's close as 1), in place of ending the run: the
// run then ends in order and calls end_as_signal. `cancel` may do only what a signal handler
// may. On Linux it runs on the thread that armed it (a signal taken by another thread is passed
// on to it), so that a read of standard input blocked there returns; on Windows it runs on a
// thread of the system's, and a console that closes waits for end_as_signal. Replaces
// on_ending_signal for these signals.
void on_cancelling_signal(void (*cancel)(int signal_number));

// Ends the process as signal `signal_number` ends it: on Linux by the signal itself, so that the
// shell sees 128 + N; on Windows with the exit code 128 + N (130 for Ctrl-C).
[[noreturn]] void end_as_signal(int signal_number);

// Makes an empty file of the CLI's own for the trace and sets *path to its name; false, with a
// one-line reason in *error, when it cannot.
bool make_temporary_file(std::string *path, std::string *error);

// Sets an environment variable of this process, where the library reads it.
void set_environment(const std::string &name, const std::string &value);

// The system's error code as text: strerror's on Linux (errno); on Windows the code's number
// (GetLastError), since FormatMessage's text follows the code page.
std::string system_error_text(unsigned long code);

// Whether another program holds the serial device `device` (as the library's port list names
// it) open: 1 held, 0 not, -1 unknown. Nothing is opened to find out.
int port_busy(const std::string &device);

// Whether keys typed now would reach a window; false, with the reason in *why, when they cannot.
bool keyboard_ready(std::string *why);
// Where `pdvkit type` sends its keys, for its help: a line and its end.
extern const char kTypeTarget[];

// Waits `milliseconds`.
void sleep_ms(unsigned long milliseconds);

// A thread of the CLI's own (the live trace's reader): std::thread on Linux; Win32's on Windows,
// where the shipped C++ runtime (the win32 thread model) has no std::thread. start_thread returns
// null when the thread cannot start; join_thread waits for it to end and frees it.
using ThreadHandle = void *;
ThreadHandle start_thread(void (*routine)(void *argument), void *argument);
void join_thread(ThreadHandle thread);

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_PLATFORM_H_
