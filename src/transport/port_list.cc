// The list of serial ports the host reads by index and field name: a snapshot of what the
// platform finds, in the order of the ports' names.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "pdvkit/ports.h"
#include "platform/port_list.h"

struct pdvkit_port_list {
  std::vector<pdvkit::platform::PortFacts> ports;
};

namespace {

using pdvkit::platform::PortFacts;

}  // namespace

extern "C" {

pdvkit_port_list *PDVKIT_CALL pdvkit_ports(void) {
  try {
    std::unique_ptr<pdvkit_port_list> list(new pdvkit_port_list);
    pdvkit::platform::list_system_ports(&list->ports);
    std::sort(list->ports.begin(), list->ports.end(), [](const PortFacts &a, const PortFacts &b) {
      return pdvkit::platform::port_name_before(a.get(pdvkit::platform::kPortDevice),
                                                b.get(pdvkit::platform::kPortDevice));
    });
    return list.release();
  } catch (...) {  // no memory: nothing else is thrown, and nothing may cross into the host
    return nullptr;
  }
}

uint32_t PDVKIT_CALL pdvkit_ports_count(const pdvkit_port_list *list) {
  return list == nullptr ? 0 : static_cast<uint32_t>(list->ports.size());
}

const char *PDVKIT_CALL pdvkit_ports_field(const pdvkit_port_list *list, uint32_t index,
                                           const char *field) {
  if (list == nullptr || index >= list->ports.size()) return nullptr;
  const pdvkit::platform::PortField which = pdvkit::platform::port_field_by_name(field);
  if (which == pdvkit::platform::kPortFieldCount) return nullptr;
  const PortFacts &port = list->ports[index];
  return port.has(which) ? port.get(which).c_str() : nullptr;
}

void PDVKIT_CALL pdvkit_ports_free(pdvkit_port_list *list) {
  delete list;
}

}  // extern "C"
