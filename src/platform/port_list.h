// What the list of serial ports needs from the operating system: each backend finds its ports
// (platform/posix/port_list.cc, platform/win32/port_list.cc); the facts are text, by field.
#ifndef PDVKIT_PLATFORM_PORT_LIST_H_
#define PDVKIT_PLATFORM_PORT_LIST_H_

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace pdvkit {
namespace platform {

// The facts a port may have, in the order of their names in kPortFieldNames.
enum PortField : uint32_t {
  kPortDevice,
  kPortCom,
  kPortDescription,
  kPortById,
  kPortByPath,
  kPortVendorId,
  kPortProductId,
  kPortSerial,
  kPortManufacturer,
  kPortProduct,
  kPortUsbInterface,
  kPortDriver,
  kPortAccessible,
  kPortReason,
  kPortFieldCount
};

// "device", "com", ... as the public interface names them.
extern const char *const kPortFieldNames[kPortFieldCount];

// The field called `name`; kPortFieldCount for none (or a null name).
PortField port_field_by_name(const char *name);

// One port: each field's text, valid UTF-8, and whether the port has it.
struct PortFacts {
  std::array<std::string, kPortFieldCount> text;
  std::array<bool, kPortFieldCount> known{};

  void set(PortField field, const std::string &value);  // made valid UTF-8 on the way in
  bool has(PortField field) const { return known[field]; }
  const std::string &get(PortField field) const { return text[field]; }
};

// The bytes as UTF-8: every byte that does not start a whole, shortest-form UTF-8 sequence of a
// code point (no surrogates, nothing above U+10FFFF) becomes U+FFFD.
std::string valid_utf8(const std::string &bytes);

// Whether port name `a` comes before `b`: runs of digits compare as numbers (COM2 before COM10),
// everything else byte by byte.
bool port_name_before(const std::string &a, const std::string &b);

// The system's serial ports, in no particular order, appended to `ports`. May throw
// std::bad_alloc; nothing else.
void list_system_ports(std::vector<PortFacts> *ports);

// Test seam (Linux): the folder that stands for "/" when the ports are listed, holding sys/, dev/
// (and the tests' own proc/). Null or "" restores the default: PDVKIT_PORTS_ROOT when it is set
// (read as read_environment reads it, so not by a program more privileged than its caller), else
// the system's own. The text is copied. Windows has no such root.
void set_ports_root_for_testing(const char *root);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_PORT_LIST_H_
