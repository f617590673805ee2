// What the portable library defines in place of parts of the static C++ runtime, so that it needs
// nothing of glibc newer than the rest of the library does.
//
// - The unwinder of libgcc_eh finds an address's object with _dl_find_object, new in glibc 2.35.
//   This definition, local to the library, answers from dl_iterate_phdr instead.
// - The runtime's std::__throw_* helpers throw the standard exception classes, whose strings
//   bring in the old string ABI and, with it, std::random_device and arc4random (glibc 2.36).
//   The library catches no exception by type: these throw an exception of its own, which a
//   catch (...) stops just the same, and one that escapes ends the process as before.
// - The runtime's default terminate handler names the exception on standard error; the library
//   prints nothing, so it aborts without a word.
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

#include "loaded_object.h"

extern "C" int _dl_find_object(void *address, dl_find_object *result) {
  return pdvkit::portable::find_loaded_object(address, result);
}

namespace {

class RuntimeFailure : public std::exception {
 public:
  explicit RuntimeFailure(const char *what) : what_(what) {}
  const char *what() const noexcept override { return what_; }

 private:
  const char *what_;
};

}  // namespace

// The names and signatures are the runtime's own, so that the linker takes these in place of its.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier,cert-dcl58-cpp)
namespace std {

// The classes without a string keep their own type.
void __throw_bad_alloc() {
  throw std::bad_alloc();
}
void __throw_bad_array_new_length() {
  throw std::bad_array_new_length();
}
void __throw_bad_cast() {
  throw std::bad_cast();
}
void __throw_bad_typeid() {
  throw std::bad_typeid();
}
void __throw_bad_exception() {
  throw std::bad_exception();
}

void __throw_logic_error(const char *what) {
  throw RuntimeFailure(what);
}
void __throw_domain_error(const char *what) {
  throw RuntimeFailure(what);
}
void __throw_invalid_argument(const char *what) {
  throw RuntimeFailure(what);
}
void __throw_length_error(const char *what) {
  throw RuntimeFailure(what);
}
void __throw_out_of_range(const char *what) {
  throw RuntimeFailure(what);
}
void __throw_out_of_range_fmt(const char *what, ...) {
  throw RuntimeFailure(what);
}
void __throw_runtime_error(const char *what) {
  throw RuntimeFailure(what);
}
void __throw_range_error(const char *what) {
  throw RuntimeFailure(what);
}
void __throw_overflow_error(const char *what) {
  throw RuntimeFailure(what);
}
void __throw_underflow_error(const char *what) {
  throw RuntimeFailure(what);
}
void __throw_system_error(int) {
  throw RuntimeFailure("system error");
}

}  // namespace std

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::abort();
}

}  // namespace __gnu_cxx
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier,cert-dcl58-cpp)
