// The ports of pdvkit_ports() read into maps of their fields, for the tests of both systems.
#ifndef PDVKIT_TESTS_PORTS_LISTED_PORTS_H_
#define PDVKIT_TESTS_PORTS_LISTED_PORTS_H_

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/ports.h"

namespace pdvkit_test {

// Every field name of the interface.
constexpr const char *kPortFields[] = {
    "device", "com",          "description", "by_id",         "by_path", "vendor_id",  "product_id",
    "serial", "manufacturer", "product",     "usb_interface", "driver",  "accessible", "reason"};

using Port = std::map<std::string, std::string>;  // the fields a port has, by name

inline std::vector<Port> read_ports(const pdvkit_port_list *list) {
  std::vector<Port> ports;
  for (uint32_t i = 0; i < pdvkit_ports_count(list); ++i) {
    Port port;
    for (const char *field : kPortFields) {
      const char *text = pdvkit_ports_field(list, i, field);
      if (text != nullptr) port[field] = text;
    }
    ports.push_back(port);
  }
  return ports;
}

// A list taken, read and freed.
inline std::vector<Port> list_ports() {
  pdvkit_port_list *list = pdvkit_ports();
  EXPECT_NE(list, nullptr);
  std::vector<Port> ports = read_ports(list);
  pdvkit_ports_free(list);
  return ports;
}

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_PORTS_LISTED_PORTS_H_
