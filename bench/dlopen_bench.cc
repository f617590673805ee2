// Loading the library from a C host: each iteration starts a fresh C process (bench/dlopen/
// dlopen_host.c) that times one dlopen with every symbol bound and one dlsym, as a point-of-sale
// program loads the library once. The shared library of the Debian packages (which brings
// libstdc++ with it), the portable one (the C++ runtime inside) and a plain C library of about
// the portable one's size run in the same process, one after another.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char **environ;

namespace {

// The nanoseconds the host reports, or -1 when it does not run or does not load the library.
long long load_once(const char *library, const char *function) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char *argv[] = {PDVKIT_DLOPEN_HOST, library, function, nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, PDVKIT_DLOPEN_HOST, &actions, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[64];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::strtoll(text.c_str(), nullptr, 10);
}

void load(benchmark::State &state, const char *library, const char *function) {
  for (auto _ : state) {
    const long long ns = load_once(library, function);
    if (ns < 0) {
      state.SkipWithError("the C host did not load the library");
      break;
    }
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
  }
}

constexpr int kLoads = 300;

BENCHMARK_CAPTURE(load, shared_libpdvkit, PDVKIT_DLOPEN_SHARED, "ErroCNPJCPFAlfa")
    ->UseManualTime()
    ->Iterations(kLoads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load, portable_libpdvkit, PDVKIT_DLOPEN_PORTABLE, "ErroCNPJCPFAlfa")
    ->UseManualTime()
    ->Iterations(kLoads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load, plain_c_library, PDVKIT_DLOPEN_PLAIN, "plain_check_character")
    ->UseManualTime()
    ->Iterations(kLoads)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
