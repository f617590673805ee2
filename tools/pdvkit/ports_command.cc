// pdvkit ports: the serial ports a pad could be on, from the library's list, without opening any.
#include <stdio.h>

#include <string>
#include <vector>

#include "command.h"
#include "pdvkit/ports.h"
#include "platform.h"

namespace pdvkit_cli {
namespace {

constexpr char kName[] = "ports";
const char kUsage[] =
    "Usage: pdvkit ports [--json | --names]\n"
    "\n"
    "Lists the serial ports a PIN pad could be on: the device, the COM number that reaches it,\n"
    "its description, its stable /dev/serial/by-id and by-path names, the driver, for USB\n"
    "adapters the vendor and product ids, manufacturer, product, serial number and interface,\n"
    "whether this user may open it (and why not), and whether another program holds it open.\n"
    "No port is opened: an open would raise DTR and RTS. Control characters in a device's own\n"
    "strings are printed escaped (\\xNN).\n"
    "\n"
    "Options:\n"
    "  --json   print a JSON array, one object a port ([] when there are none); every key is\n"
    "           there, null when unknown\n"
    "  --names  print only the names, one a line: each device, then its by-id name\n"
    "  -h, --help  print this help and exit\n";

// The library's fields, in the order of the JSON keys; "busy" follows them.
const char *const kFields[] = {"device", "com",           "description", "by_id",        "by_path",
                               "driver", "vendor_id",     "product_id",  "manufacturer", "product",
                               "serial", "usb_interface", "accessible",  "reason"};

struct Port {
  std::vector<const char *> field;  // by kFields; null when the port does not have it
  int busy = -1;                    // 1 held open, 0 not, -1 unknown

  const char *get(const char *name) const {
    for (size_t i = 0; i < field.size(); ++i) {
      if (std::string(kFields[i]) == name) return field[i];
    }
    return nullptr;
  }
};

std::vector<Port> read_ports(const pdvkit_port_list *list) {
  std::vector<Port> ports;
  for (uint32_t i = 0; i < pdvkit_ports_count(list); ++i) {
    Port port;
    for (const char *name : kFields) port.field.push_back(pdvkit_ports_field(list, i, name));
    port.busy = port_busy(port.get("device"));
    ports.push_back(port);
  }
  return ports;
}

// A device's text as a terminal may show it: control characters (C0, DEL and, as UTF-8, C1) as
// \xNN of their bytes, so that a device cannot move the cursor, retitle the window or overwrite
// a line with CR; with `backslash`, a backslash as \x5C too, so that the escapes are unambiguous.
std::string shown(const char *text, bool backslash = true) {
  std::string out;
  for (const unsigned char *s = reinterpret_cast<const unsigned char *>(text); *s != 0; ++s) {
    const bool c1 = s[0] == 0xC2 && s[1] >= 0x80 && s[1] <= 0x9F;
    if (s[0] < 0x20 || s[0] == 0x7F || c1 || (backslash && s[0] == '\\')) {
      const int bytes = c1 ? 2 : 1;
      for (int k = 0; k < bytes; ++k) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02X", s[k]);
        out += hex;
      }
      s += bytes - 1;
    } else {
      out += static_cast<char>(s[0]);
    }
  }
  return out;
}

void print_json(const std::vector<Port> &ports) {
  print_utf8(stdout, "[");
  for (size_t i = 0; i < ports.size(); ++i) {
    const Port &p = ports[i];
    print_utf8(stdout, "%s\n  {", i == 0 ? "" : ",");
    for (size_t f = 0; f < p.field.size(); ++f) {
      std::string value = "null";
      if (p.field[f] != nullptr) {
        // accessible is a JSON boolean and com a number (the library's digits, 1 to 255, no
        // leading zero); the rest are texts, UTF-8 as the library gives them.
        const std::string name = kFields[f];
        value = name == "accessible" || name == "com" ? p.field[f] : json_string(p.field[f]);
      }
      print_utf8(stdout, "\"%s\": %s, ", kFields[f], value.c_str());
    }
    print_utf8(stdout, "\"busy\": %s}", p.busy < 0 ? "null" : (p.busy ? "true" : "false"));
  }
  print_utf8(stdout, "%s]\n", ports.empty() ? "" : "\n");
}

void print_plain(const std::vector<Port> &ports) {
  if (ports.empty()) {
    print_utf8(stdout, "no serial ports found\n");
    return;
  }
  for (const Port &p : ports) {
    std::string line = shown(p.get("device"));
    if (p.get("com") != nullptr) line += "  COM" + shown(p.get("com"));
    if (p.get("driver") != nullptr) line += "  " + shown(p.get("driver"));
    if (p.get("vendor_id") != nullptr) {
      line += "  USB " + shown(p.get("vendor_id")) + ":" +
              (p.get("product_id") != nullptr ? shown(p.get("product_id")) : "?");
    }
    for (const char *name : {"manufacturer", "product"}) {
      if (p.get(name) != nullptr) line += "  " + shown(p.get(name));
    }
    if (p.get("serial") != nullptr) line += "  serial " + shown(p.get("serial"));
    if (p.get("usb_interface") != nullptr) line += "  interface " + shown(p.get("usb_interface"));
    print_utf8(stdout, "%s\n", line.c_str());
    if (p.get("by_id") != nullptr)
      print_utf8(stdout, "    by-id:   %s\n", shown(p.get("by_id")).c_str());
    if (p.get("by_path") != nullptr)
      print_utf8(stdout, "    by-path: %s\n", shown(p.get("by_path")).c_str());
    const char *accessible = p.get("accessible");
    const char *reason = p.get("reason");
    print_utf8(
        stdout, "    access:  %s%s%s\n",
        accessible == nullptr ? "unknown" : (std::string(accessible) == "true" ? "yes" : "no"),
        reason != nullptr ? ", " : "", reason != nullptr ? shown(reason).c_str() : "");
    print_utf8(stdout, "    in use:  %s\n",
               p.busy < 0 ? "unknown" : (p.busy ? "yes, by another program" : "no"));
  }
}

// One name a line, for completion and scripts: each device, then its by-id name.
void print_names(const std::vector<Port> &ports) {
  for (const Port &p : ports) {
    print_utf8(stdout, "%s\n", shown(p.get("device"), false).c_str());
    if (p.get("by_id") != nullptr) print_utf8(stdout, "%s\n", shown(p.get("by_id"), false).c_str());
  }
}

int run(const ParsedArgs &args) {
  if (!args.operands.empty()) {
    return fail(kName, "unknown argument '" + args.operands[0] + "' (see --help)");
  }
  if (args.has("json") && args.has("names")) return fail(kName, "give --json or --names");
  pdvkit_port_list *list = pdvkit_ports();
  if (list == nullptr) {
    print(stderr, "pdvkit %s: no memory for the list of ports\n", kName);
    return 1;
  }
  const std::vector<Port> ports = read_ports(list);
  if (args.has("names")) {
    print_names(ports);
  } else if (args.has("json")) {
    print_json(ports);
  } else {
    print_plain(ports);
  }
  pdvkit_ports_free(list);
  return 0;
}

}  // namespace

PDVKIT_COMMAND(kName, "list the serial ports a PIN pad could be on", kUsage,
               {{"json", false}, {"names", false}}, run);

}  // namespace pdvkit_cli
