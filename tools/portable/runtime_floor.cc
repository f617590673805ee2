// What the portable tools define in place of parts of the static C++ runtime, so that they need
// nothing of glibc newer than the portable library does.
//
// - The unwinder of libgcc_eh finds an address's object with _dl_find_object, new in glibc 2.35:
//   answered from dl_iterate_phdr instead, by the portable library's own code.
// - The runtime's locales instantiate the old string ABI, whose objects bring in
//   std::random_device and with it arc4random (glibc 2.36). The tools never ask random_device for
//   a number, but the reference stays: this arc4random reads the kernel's generator through
//   getrandom (glibc 2.25) instead, and cannot fail, as glibc's cannot.
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/types.h>

#include <cstddef>

#include "loaded_object.h"
#include "platform/posix/retry.h"

extern "C" int _dl_find_object(void *address, dl_find_object *result) noexcept {
  return pdvkit::portable::find_loaded_object(address, result);
}

extern "C" uint32_t arc4random() noexcept {
  uint32_t value = 0;
  auto *at = reinterpret_cast<unsigned char *>(&value);
  std::size_t left = sizeof value;
  while (left > 0) {
    const ssize_t got = pdvkit::platform::retry_on_eintr([&] { return getrandom(at, left, 0); });
    if (got <= 0) abort();  // no generator at all: glibc's arc4random ends the process too
    at += got;
    left -= static_cast<std::size_t>(got);
  }
  return value;
}
