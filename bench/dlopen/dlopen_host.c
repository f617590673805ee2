/* A C host that loads one shared library as a point-of-sale program would, once, and prints how
   long dlopen (every symbol bound, RTLD_NOW) and the look-up of one function took, in nanoseconds.
   Nothing of C++ is in this process before the dlopen. */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char **argv) {
  long long started;
  long long ended;
  void *library;
  if (argc != 3) {
    fprintf(stderr, "usage: dlopen_host LIBRARY FUNCTION\n");
    return 2;
  }
  started = now_ns();
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library || !dlsym(library, argv[2])) {
    fprintf(stderr, "dlopen_host: %s\n", dlerror());
    return 1;
  }
  ended = now_ns();
  printf("%lld\n", ended - started);
  return 0;
}
