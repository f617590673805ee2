// The loaded object that holds an address, from the program headers of every loaded object.
#include "loaded_object.h"

#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace pdvkit::portable {
namespace {

struct Search {
  uintptr_t address;
  dl_find_object *result;
  bool found;
};

int visit(dl_phdr_info *info, size_t, void *data) {
  auto *search = static_cast<Search *>(data);
  uintptr_t first = UINTPTR_MAX;
  uintptr_t end = 0;
  bool holds = false;
  const void *eh_frame = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD) {
      if (search->address >= start && search->address - start < segment.p_memsz) holds = true;
      if (start < first) first = start;
      if (start + segment.p_memsz > end) end = start + segment.p_memsz;
    } else if (segment.p_type == PT_GNU_EH_FRAME) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the loader gives addresses as integers
      eh_frame = reinterpret_cast<const void *>(start);
    }
  }
  if (!holds) return 0;
  std::memset(search->result, 0, sizeof *search->result);
  // The loader maps whole pages: the mapping starts at the first segment's page, and the loader
  // gives its end as the last segment's.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // NOLINTBEGIN(performance-no-int-to-ptr): the loader gives addresses as integers
  search->result->dlfo_map_start = reinterpret_cast<void *>(first & ~(page - 1));
  search->result->dlfo_map_end = reinterpret_cast<void *>(end);
  // NOLINTEND(performance-no-int-to-ptr)
  search->result->dlfo_eh_frame = const_cast<void *>(eh_frame);
  search->found = true;
  return 1;
}

}  // namespace

int find_loaded_object(void *address, dl_find_object *result) {
  Search search{reinterpret_cast<uintptr_t>(address), result, false};
  dl_iterate_phdr(visit, &search);
  if (!search.found) return -1;
  // The link map of the object, for callers that read it; dladdr1 has given it since glibc 2.3.3.
  Dl_info info;
  void *map = nullptr;
  if (dladdr1(address, &info, &map, RTLD_DL_LINKMAP) != 0) {
    result->dlfo_link_map = static_cast<link_map *>(map);
  }
  return 0;
}

}  // namespace pdvkit::portable
