/* A C host that loads the unwind probe library and asks each probe whether its exception was
   caught inside it. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
  static const char *const probes[] = {"probe_length_error_caught", "probe_system_error_caught",
                                       "probe_bad_alloc_caught"};
  void *library;
  size_t i;
  int failed = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: unwind_probe_host LIBRARY\n");
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  for (i = 0; i < sizeof probes / sizeof probes[0]; ++i) {
    int (*probe)(void);
    int caught = -1;
    *(void **)&probe = dlsym(library, probes[i]);
    if (probe) caught = probe();
    printf("%s: %d\n", probes[i], caught);
    if (caught != 1) failed = 1;
  }
  dlclose(library);
  return failed;
}
