// pdvkit ports: the serial ports a pad could be on, from /sys/class/tty, without opening any.
#include <dirent.h>
#include <grp.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "device_permissions.h"

namespace pdvkit_cli {
namespace {

constexpr char kName[] = "ports";
const char kUsage[] =
    "Usage: pdvkit ports [--json | --names]\n"
    "\n"
    "Lists the serial ports a PIN pad could be on: the device, its stable /dev/serial/by-id name,\n"
    "the driver, for USB adapters the vendor and product ids, manufacturer, product and serial\n"
    "number, whether this user may open it (and why not), and whether another program holds it\n"
    "open. No port is opened: an open would raise DTR and RTS.\n"
    "\n"
    "Options:\n"
    "  --json   print a JSON array, one object a port ([] when there are none); every key is\n"
    "           there, null when unknown\n"
    "  --names  print only the names, one a line: each device, then its by-id name\n"
    "  -h, --help  print this help and exit\n";

// An optional text: null in JSON when unknown.
struct Text {
  bool known = false;
  std::string value;
};

struct Port {
  std::string device;  // /dev/ttyUSB0
  Text by_id, driver, vendor_id, product_id, manufacturer, product, serial;
  bool accessible = false;
  Text reason;
  int busy = -1;  // 1 held open, 0 not, -1 unknown
};

// Where the system's folders are: "/" on a real system; a test points PDVKIT_PORTS_ROOT at a
// fake tree of sys/, dev/ and proc/.
std::string root() {
  const char *fake = getenv("PDVKIT_PORTS_ROOT");
  return fake != nullptr && fake[0] != '\0' ? std::string(fake) : std::string();
}

std::vector<std::string> entries(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent *e = readdir(dir)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

Text read_attribute(const std::string &path) {
  Text text;
  std::ifstream in(path);
  if (!in || !std::getline(in, text.value)) return text;
  while (!text.value.empty() && (text.value.back() == ' ' || text.value.back() == '\r')) {
    text.value.pop_back();
  }
  text.known = true;
  return text;
}

std::string resolved(const std::string &path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string base_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The USB device above the tty's device, if any: the first folder up that has an idVendor.
void add_usb(const std::string &device_folder, const std::string &sys_root, Port *port) {
  for (std::string folder = device_folder; folder.size() > sys_root.size();
       folder = folder.substr(0, folder.rfind('/'))) {
    Text vendor = read_attribute(folder + "/idVendor");
    if (!vendor.known) continue;
    port->vendor_id = vendor;
    port->product_id = read_attribute(folder + "/idProduct");
    port->manufacturer = read_attribute(folder + "/manufacturer");
    port->product = read_attribute(folder + "/product");
    port->serial = read_attribute(folder + "/serial");
    return;
  }
}

void add_access(const std::string &node, Port *port) {
  struct stat st;
  if (stat(node.c_str(), &st) != 0) {
    port->reason = {true, "no device node " + port->device};
    return;
  }
  NodeOwnership ownership{st.st_mode, st.st_uid, st.st_gid, ""};
  const group *g = getgrgid(st.st_gid);
  if (g != nullptr) ownership.group_name = g->gr_name;
  const Access access = access_for(ownership, current_identity());
  port->accessible = access.accessible;
  if (!access.accessible) port->reason = {true, access.reason};
}

// Whether a process holds the device open, from the links in /proc/*/fd; unknown when some
// process's descriptors cannot be read and none of the readable ones is the device.
int busy(const std::string &proc, const std::string &device) {
  bool all_read = true;
  const std::string self = std::to_string(getpid());
  for (const std::string &pid : entries(proc)) {
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    std::string fd_folder = proc;
    fd_folder.append("/").append(pid).append("/fd");
    DIR *dir = opendir(fd_folder.c_str());
    if (dir == nullptr) {
      all_read = false;
      continue;
    }
    bool found = false;
    while (const dirent *e = readdir(dir)) {
      char target[PATH_MAX];
      const ssize_t n = readlink((fd_folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == device) found = true;
    }
    closedir(dir);
    if (found) return 1;
  }
  return all_read ? 0 : -1;
}

std::vector<Port> list_ports() {
  const std::string base = root();
  const std::string sys_root = resolved(base + "/sys");
  const std::string tty_folder = base + "/sys/class/tty";
  // The stable names, by the device they point at.
  std::vector<std::pair<std::string, std::string>> by_id;
  for (const std::string &name : entries(base + "/dev/serial/by-id")) {
    const std::string link = "/dev/serial/by-id/" + name;
    by_id.emplace_back(base_name(resolved(base + link)), link);
  }
  std::vector<Port> ports;
  for (const std::string &name : entries(tty_folder)) {
    std::string tty = tty_folder;
    tty.append("/").append(name);
    // Virtual consoles, the pty master and the console have no device behind them.
    const std::string device_folder = resolved(tty + "/device");
    if (device_folder.empty()) continue;
    // A legacy port the firmware set up but that has no UART reports type 0.
    const Text type = read_attribute(tty + "/type");
    if (type.known && type.value == "0") continue;
    Port port;
    port.device = "/dev/" + name;
    for (const auto &link : by_id) {
      if (link.first == name) port.by_id = {true, link.second};
    }
    // The serial core puts devices of its own (on the serial-base bus: "ctrl", "port") between
    // the tty and the UART's device; the driver that matters is the UART's.
    std::string driver_folder;
    for (std::string folder = device_folder; folder.size() > sys_root.size();
         folder = folder.substr(0, folder.rfind('/'))) {
      driver_folder = resolved(folder + "/driver");
      if (driver_folder.find("/bus/serial-base/") == std::string::npos) break;
    }
    const std::string driver = base_name(driver_folder);
    if (!driver.empty()) port.driver = {true, driver};
    add_usb(device_folder, sys_root, &port);
    add_access(base + port.device, &port);
    port.busy = busy(base + "/proc", port.device);
    ports.push_back(port);
  }
  return ports;
}

std::string json_string(const Text &text) {
  return text.known ? pdvkit_cli::json_string(text.value) : "null";
}

void print_json(const std::vector<Port> &ports) {
  printf("[");
  for (size_t i = 0; i < ports.size(); ++i) {
    const Port &p = ports[i];
    printf(
        "%s\n  {\"device\": %s, \"by_id\": %s, \"driver\": %s, \"vendor_id\": %s, "
        "\"product_id\": %s, \"manufacturer\": %s, \"product\": %s, \"serial\": %s, "
        "\"accessible\": %s, \"reason\": %s, \"busy\": %s}",
        i == 0 ? "" : ",", json_string({true, p.device}).c_str(), json_string(p.by_id).c_str(),
        json_string(p.driver).c_str(), json_string(p.vendor_id).c_str(),
        json_string(p.product_id).c_str(), json_string(p.manufacturer).c_str(),
        json_string(p.product).c_str(), json_string(p.serial).c_str(),
        p.accessible ? "true" : "false", json_string(p.reason).c_str(),
        p.busy < 0 ? "null" : (p.busy ? "true" : "false"));
  }
  printf("%s]\n", ports.empty() ? "" : "\n");
}

void print_plain(const std::vector<Port> &ports) {
  if (ports.empty()) {
    printf("no serial ports found\n");
    return;
  }
  for (const Port &p : ports) {
    printf("%s", p.device.c_str());
    if (p.driver.known) printf("  %s", p.driver.value.c_str());
    if (p.vendor_id.known) {
      printf("  USB %s:%s", p.vendor_id.value.c_str(),
             p.product_id.known ? p.product_id.value.c_str() : "?");
    }
    if (p.manufacturer.known) printf("  %s", p.manufacturer.value.c_str());
    if (p.product.known) printf("  %s", p.product.value.c_str());
    if (p.serial.known) printf("  serial %s", p.serial.value.c_str());
    printf("\n");
    if (p.by_id.known) printf("    by-id:  %s\n", p.by_id.value.c_str());
    printf("    access: %s%s%s\n", p.accessible ? "yes" : "no", p.reason.known ? ", " : "",
           p.reason.known ? p.reason.value.c_str() : "");
    printf("    in use: %s\n",
           p.busy < 0 ? "unknown" : (p.busy ? "yes, by another program" : "no"));
  }
}

// One name a line, for completion and scripts: each device, then its by-id name.
void print_names(const std::vector<Port> &ports) {
  for (const Port &p : ports) {
    printf("%s\n", p.device.c_str());
    if (p.by_id.known) printf("%s\n", p.by_id.value.c_str());
  }
}

int run(const ParsedArgs &args) {
  if (!args.operands.empty()) {
    return fail(kName, "unknown argument '" + args.operands[0] + "' (see --help)");
  }
  if (args.has("json") && args.has("names")) return fail(kName, "give --json or --names");
  const std::vector<Port> ports = list_ports();
  if (args.has("names")) {
    print_names(ports);
  } else if (args.has("json")) {
    print_json(ports);
  } else {
    print_plain(ports);
  }
  return 0;
}

}  // namespace

PDVKIT_COMMAND(kName, "list the serial ports a PIN pad could be on", kUsage,
               {{"json", false}, {"names", false}}, run);

}  // namespace pdvkit_cli
