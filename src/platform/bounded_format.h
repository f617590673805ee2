// Formatted text into a caller's buffer where a cut is meant: names and paths are as long as the
// system or the host makes them, and what does not fit is cut to the buffer, always with a NUL.
#ifndef PDVKIT_PLATFORM_BOUNDED_FORMAT_H_
#define PDVKIT_PLATFORM_BOUNDED_FORMAT_H_

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

namespace pdvkit {
namespace platform {

// vsnprintf into `out` (`size` bytes, not 0), the cut not looked at.
__attribute__((format(printf, 3, 4))) inline void format_cut(char *out, size_t size,
                                                             const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(out, size, format, arguments);
  va_end(arguments);
}

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_BOUNDED_FORMAT_H_
