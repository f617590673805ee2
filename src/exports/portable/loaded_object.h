// The loaded object that holds an address, found through dl_iterate_phdr (glibc 2.2.4 and later):
// the answer glibc 2.35's _dl_find_object gives, for the fields the unwinder reads.
#pragma once

#include <dlfcn.h>

namespace pdvkit::portable {

// Fills the mapping's first and last byte (dlfo_map_start, dlfo_map_end), the object's link map
// and its PT_GNU_EH_FRAME segment (dlfo_eh_frame, null if it has none) for the object whose loaded
// segment holds `address`. Returns 0, or -1 when no loaded object holds it.
int find_loaded_object(void *address, dl_find_object *result);

}  // namespace pdvkit::portable
