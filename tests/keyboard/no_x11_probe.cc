// Loads the shared library the way a host does and types "12" with it, reporting by exit status:
//   probe visible LIBRARY   the X libraries may be on the machine
//   probe hidden LIBRARY    the X libraries must not be loadable (checked first)
// 0 typed and returned; 11 the X libraries were loadable; 12 the library did not load; 13 no
// StuffKbd; 14 loading the library pulled in an X library by itself; 2 bad arguments.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>

namespace {

int CountXLibraries(dl_phdr_info *info, size_t, void *count) {
  if (std::strstr(info->dlpi_name, "libX11") != nullptr ||
      std::strstr(info->dlpi_name, "libXtst") != nullptr) {
    ++*static_cast<int *>(count);
  }
  return 0;
}

int LoadedXLibraries() {
  int count = 0;
  dl_iterate_phdr(CountXLibraries, &count);
  return count;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  const bool hidden = std::strcmp(argv[1], "hidden") == 0;
  if (!hidden && std::strcmp(argv[1], "visible") != 0) return 2;
  std::printf("probe: started\n");
  std::fflush(stdout);
  if (hidden &&
      (dlopen("libX11.so.6", RTLD_NOW) != nullptr || dlopen("libXtst.so.6", RTLD_NOW) != nullptr)) {
    return 11;
  }
  void *library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("probe: %s\n", dlerror());
    return 12;
  }
  if (LoadedXLibraries() != 0) return 14;
  using StuffKbdFunction = void (*)(const char *);
  auto stuff_kbd = reinterpret_cast<StuffKbdFunction>(dlsym(library, "StuffKbd"));
  if (stuff_kbd == nullptr) return 13;
  stuff_kbd("12");
  std::printf("probe: typed\n");
  return 0;
}
