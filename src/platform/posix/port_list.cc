// The serial ports of a Linux system, from /sys/class/tty and /dev/serial, without opening any.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/char_class.h"
#include "platform/port_list.h"
#include "platform/posix/device_path.h"
#include "platform/posix/folder_entries.h"
#include "platform/posix/node_access.h"
#include "platform/posix/retry.h"
#include "platform/trace_file.h"

namespace pdvkit {
namespace platform {
namespace {

// A sysfs attribute is at most a page; a longer file (a fake tree, a hostile one) is read no
// further.
constexpr size_t kAttributeMax = 4096;

std::mutex g_root_lock;
bool g_root_set = false;
std::string g_root;

// "" for the system's own folders.
std::string ports_root() {
  {
    std::lock_guard<std::mutex> hold(g_root_lock);
    if (g_root_set) return g_root;
  }
  char configured[PATH_MAX];
  return read_environment("PDVKIT_PORTS_ROOT", configured, sizeof configured) ? configured : "";
}

// The first line of the attribute at `path` (up to a NUL), without the blanks and CR at its end.
// Only a regular file is read (a FIFO or a device in its place is not waited on), and at most
// kAttributeMax bytes of it.
bool read_attribute(const std::string &path, std::string *value) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  char buffer[kAttributeMax];
  size_t got = 0;
  while (got < sizeof buffer) {
    const ssize_t n = retry_on_eintr([&] { return read(fd, buffer + got, sizeof buffer - got); });
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  size_t end = 0;
  while (end < got && buffer[end] != '\n' && buffer[end] != '\0') ++end;  // C text ends at a NUL
  while (end > 0 && (buffer[end - 1] == ' ' || buffer[end - 1] == '\r')) --end;
  value->assign(buffer, end);
  return true;
}

std::string resolved(const std::string &path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string base_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parent(const std::string &folder) {
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// Four hex digits, in lower case; "" when the text is anything else.
std::string usb_id(std::string text) {
  if (text.size() != 4) return "";
  for (char &c : text) {
    if (!is_hex_digit(c)) return "";
    c = to_lower(c);
  }
  return text;
}

// The USB device above the tty's device, if any: the first folder up that has an idVendor. The
// interface the port is on is the folder below it with a bInterfaceNumber.
void add_usb(const std::string &device_folder, const std::string &sys_root, PortFacts *port) {
  std::string interface_number;
  bool have_interface = false;
  for (std::string folder = device_folder; folder.size() > sys_root.size();
       folder = parent(folder)) {
    std::string text;
    if (!have_interface && read_attribute(folder + "/bInterfaceNumber", &text)) {
      interface_number = text;
      have_interface = true;
    }
    if (!read_attribute(folder + "/idVendor", &text)) continue;
    const std::string vendor = usb_id(text);
    if (!vendor.empty()) port->set(kPortVendorId, vendor);
    if (read_attribute(folder + "/idProduct", &text) && !usb_id(text).empty()) {
      port->set(kPortProductId, usb_id(text));
    }
    const std::pair<const char *, PortField> strings[] = {
        {"/manufacturer", kPortManufacturer}, {"/product", kPortProduct}, {"/serial", kPortSerial}};
    for (const auto &attribute : strings) {
      if (read_attribute(folder + attribute.first, &text) && !text.empty()) {
        port->set(attribute.second, text);
      }
    }
    if (port->has(kPortProduct)) port->set(kPortDescription, port->get(kPortProduct));
    if (have_interface && !interface_number.empty()) {
      port->set(kPortUsbInterface, interface_number);
    }
    return;
  }
}

// The serial core puts devices of its own (on the serial-base bus: "ctrl", "port") between the
// tty and the UART's device; the driver that matters is the UART's.
std::string driver_of(const std::string &device_folder, const std::string &sys_root) {
  std::string driver_folder;
  for (std::string folder = device_folder; folder.size() > sys_root.size();
       folder = parent(folder)) {
    driver_folder = resolved(folder + "/driver");
    if (driver_folder.find("/bus/serial-base/") == std::string::npos) break;
  }
  return base_name(driver_folder);
}

// The links of /dev/serial/<kind>/, as (the tty they lead to, the link's name).
std::vector<std::pair<std::string, std::string>> stable_names(const std::string &root,
                                                              const char *kind) {
  std::vector<std::pair<std::string, std::string>> names;
  const std::string folder = std::string("/dev/serial/") + kind;
  for (const std::string &name : folder_entries(root + folder)) {
    std::string link = folder;
    link.append("/").append(name);
    const std::string target = resolved(root + link);
    if (!target.empty()) names.emplace_back(base_name(target), link);
  }
  return names;
}

void add_stable_name(const std::vector<std::pair<std::string, std::string>> &names,
                     const std::string &tty, PortField field, PortFacts *port) {
  for (const auto &link : names) {
    if (link.first == tty) {
      port->set(field, link.second);  // the first in sorted order
      return;
    }
  }
}

// The COM numbers of the library's own mapping, as (number, the node it resolves to): the
// lowest number comes first, so the first match is the one to report.
std::vector<std::pair<unsigned, std::string>> com_numbers(const std::string &root) {
  std::vector<std::pair<unsigned, std::string>> numbers;
  for (unsigned n = 0; n <= 255; ++n) {
    char path[PATH_MAX];
    if (!device_path(static_cast<uint8_t>(n), path, sizeof path) || path[0] != '/') continue;
    const std::string target = resolved(root + path);
    numbers.emplace_back(n, target.empty() ? root + path : target);
  }
  return numbers;
}

}  // namespace

void set_ports_root_for_testing(const char *root) {
  std::lock_guard<std::mutex> hold(g_root_lock);
  g_root_set = root != nullptr && root[0] != '\0';
  g_root = g_root_set ? root : "";
}

void list_system_ports(std::vector<PortFacts> *ports) {
  const std::string root = ports_root();
  const std::string sys_root = resolved(root + "/sys");
  const std::string tty_folder = root + "/sys/class/tty";
  const auto by_id = stable_names(root, "by-id");
  const auto by_path = stable_names(root, "by-path");
  const auto numbers = com_numbers(root);
  for (const std::string &name : folder_entries(tty_folder)) {
    std::string tty = tty_folder;
    tty.append("/").append(name);
    // Virtual consoles, the pty master and the console have no device behind them.
    const std::string device_folder = resolved(tty + "/device");
    if (device_folder.empty()) continue;
    // A legacy port the firmware set up but that has no UART reports type 0.
    std::string type;
    if (read_attribute(tty + "/type", &type) && type == "0") continue;
    PortFacts port;
    const std::string device = "/dev/" + name;
    port.set(kPortDevice, device);
    add_stable_name(by_id, name, kPortById, &port);
    add_stable_name(by_path, name, kPortByPath, &port);
    const std::string driver = driver_of(device_folder, sys_root);
    if (!driver.empty()) port.set(kPortDriver, driver);
    add_usb(device_folder, sys_root, &port);
    const std::string node = root + device;
    const std::string node_target = resolved(node);
    for (const auto &number : numbers) {
      if (number.second == node || (!node_target.empty() && number.second == node_target)) {
        port.set(kPortCom, std::to_string(number.first));
        break;
      }
    }
    struct stat st;
    if (stat(node.c_str(), &st) != 0) {
      port.set(kPortAccessible, "false");
      port.set(kPortReason, "no device node " + device);
    } else {
      const NodeAccess access = node_access(st);
      port.set(kPortAccessible, access.accessible ? "true" : "false");
      if (!access.accessible) port.set(kPortReason, access.reason);
    }
    ports->push_back(std::move(port));
  }
}

}  // namespace platform
}  // namespace pdvkit
