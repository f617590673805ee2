// The pdvkit CLI on Linux: bytes out as they are, the trace's file in /tmp, the X display.
#include "platform.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/posix/keyboard_x11_display.h"
#include "platform/posix/retry.h"

namespace pdvkit_cli {

void write_text(FILE *stream, const char *text, size_t length) {
  fwrite(text, 1, length, stream);
}

void write_utf8(FILE *stream, const char *text, size_t length) {
  fwrite(text, 1, length, stream);
}

const char kOutputNote[] = "";

const char kPortHelp[] =
    "  --port N       the pad on COM port N (PDVKIT_COM<N>, else /dev/ttyS<N-1>)\n"
    "  --device PATH  the pad on the terminal device PATH, or behind a device server:\n"
    "                 tcp://HOST:PORT (raw) or rfc2217://HOST:PORT\n";

const char kPinpadExamples[] =
    "  pdvkit pinpad --sim --trace A1\n"
    "  printf 'A1\\nB2\\nC3\\n' | pdvkit pinpad --port 1 --json -\n";

bool is_terminal(FILE *stream) {
  return isatty(fileno(stream)) == 1;
}

void write_stderr_now(const char *text, size_t length) {
  while (length > 0) {
    const ssize_t n =
        pdvkit::platform::retry_on_eintr([&] { return write(STDERR_FILENO, text, length); });
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

namespace {

void (*ending_cleanup)() = nullptr;

void end_by_signal(int signal_number) {
  if (ending_cleanup != nullptr) ending_cleanup();
  // Ended as the signal ends a program, so that the shell sees 128 + N.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void on_ending_signal(void (*cleanup)()) {
  ending_cleanup = cleanup;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action = {};
    action.sa_handler = end_by_signal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

namespace {

void (*cancelling_handler)(int) = nullptr;
pthread_t armed_thread;

void cancel_by_signal(int signal_number) {
  const int saved_errno = errno;
  cancelling_handler(signal_number);
  // A signal that another thread took is passed on, so that the armed thread's blocked read of
  // standard input returns with EINTR.
  if (!pthread_equal(pthread_self(), armed_thread)) pthread_kill(armed_thread, signal_number);
  errno = saved_errno;
}

}  // namespace

void on_cancelling_signal(void (*cancel)(int signal_number)) {
  cancelling_handler = cancel;
  armed_thread = pthread_self();
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action = {};
    action.sa_handler = cancel_by_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read of standard input ends with EINTR
    sigaction(signal_number, &action, nullptr);
  }
}

void end_as_signal(int signal_number) {
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // were the signal held off elsewhere
}

bool make_temporary_file(std::string *path, std::string *error) {
  char name[] = "/tmp/pdvkit-trace-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    *error = std::string("cannot write the trace to ") + name + ": " + strerror(errno);
    return false;
  }
  close(fd);
  *path = name;
  return true;
}

void set_environment(const std::string &name, const std::string &value) {
  setenv(name.c_str(), value.c_str(), 1);
}

std::string system_error_text(unsigned long code) {
  return strerror(static_cast<int>(code));
}

// StuffKbd says nothing when it has nowhere to type; the command checks the display first, the
// way the library does, so that it can say why.
bool keyboard_ready(std::string *why) {
  char name[pdvkit::platform::kMaxDisplayName + 1];
  if (!pdvkit::platform::copy_display_name(name)) {
    *why = "no X display: DISPLAY is not set";
    return false;
  }
  const int answered = pdvkit::platform::check_display(
      name, std::chrono::steady_clock::now() + std::chrono::seconds(2));
  if (answered < 0) {
    *why = std::string("the X display '") + name + "' does not answer";
    return false;
  }
  close(answered);
  return true;
}

const char kTypeTarget[] =
    "On Linux the keys go to the X display named by DISPLAY. Without a display that answers,\n"
    "nothing is typed and the exit status is 1.\n";

void sleep_ms(unsigned long milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ThreadHandle start_thread(void (*routine)(void *argument), void *argument) {
  try {
    return new std::thread(routine, argument);
  } catch (const std::system_error &) {
    return nullptr;
  }
}

void join_thread(ThreadHandle thread) {
  std::thread *running = static_cast<std::thread *>(thread);
  running->join();
  delete running;
}

}  // namespace pdvkit_cli
