// The serial ports of a Windows system: the devices of the Ports class, and the ports that
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM names and the class does not list. Only calls that Windows
// XP has. setupapi.dll and advapi32.dll are loaded from the system folder at the first listing,
// so that the DLL's import table, and the start-up of every host that never lists ports, stay as
// they were.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/char_class.h"
#include "base/numbers.h"
#include "platform/port_list.h"
#include "platform/win32/win32.h"

// After windows.h (win32.h).
#include <cfgmgr32.h>
#include <setupapi.h>

namespace pdvkit {
namespace platform {
namespace {

// GUID_DEVCLASS_PORTS, spelled out so that no GUID library is linked.
const GUID kPortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// The functions, by the names they are exported under.
struct Functions {
  decltype(&SetupDiGetClassDevsW) get_class_devs = nullptr;
  decltype(&SetupDiEnumDeviceInfo) enum_device_info = nullptr;
  decltype(&SetupDiGetDeviceRegistryPropertyW) get_property = nullptr;
  decltype(&SetupDiOpenDevRegKey) open_dev_reg_key = nullptr;
  decltype(&SetupDiGetDeviceInstanceIdW) get_instance_id = nullptr;
  decltype(&SetupDiDestroyDeviceInfoList) destroy_list = nullptr;
  decltype(&CM_Get_Parent) get_parent = nullptr;
  decltype(&CM_Get_Device_IDW) get_device_id = nullptr;
  decltype(&RegOpenKeyExW) open_key = nullptr;
  decltype(&RegEnumValueW) enum_value = nullptr;
  decltype(&RegQueryValueExW) query_value = nullptr;
  decltype(&RegCloseKey) close_key = nullptr;
  bool setupapi = false;  // every function of setupapi.dll found
  bool registry = false;  // every function of advapi32.dll found
};

Functions g_functions;            // filled at the first listing, kept for the process's life
volatile LONG g_functions_state;  // 0 not filled, 1 being filled, 2 filled

void find_functions(Functions *f) {
  const HMODULE setupapi = load_system_library("setupapi.dll");
  f->setupapi = find_function(setupapi, "SetupDiGetClassDevsW", &f->get_class_devs) &&
                find_function(setupapi, "SetupDiEnumDeviceInfo", &f->enum_device_info) &&
                find_function(setupapi, "SetupDiGetDeviceRegistryPropertyW", &f->get_property) &&
                find_function(setupapi, "SetupDiOpenDevRegKey", &f->open_dev_reg_key) &&
                find_function(setupapi, "SetupDiGetDeviceInstanceIdW", &f->get_instance_id) &&
                find_function(setupapi, "SetupDiDestroyDeviceInfoList", &f->destroy_list) &&
                find_function(setupapi, "CM_Get_Parent", &f->get_parent) &&
                find_function(setupapi, "CM_Get_Device_IDW", &f->get_device_id);
  const HMODULE advapi = load_system_library("advapi32.dll");
  f->registry = find_function(advapi, "RegOpenKeyExW", &f->open_key) &&
                find_function(advapi, "RegEnumValueW", &f->enum_value) &&
                find_function(advapi, "RegQueryValueExW", &f->query_value) &&
                find_function(advapi, "RegCloseKey", &f->close_key);
}

// The first listing fills the table; one that starts while it does waits for it (a few
// milliseconds, once in the process's life).
const Functions &functions() {
  if (InterlockedCompareExchange(&g_functions_state, 1, 0) == 0) {
    find_functions(&g_functions);
    InterlockedExchange(&g_functions_state, 2);
  } else {
    while (InterlockedCompareExchange(&g_functions_state, 2, 2) != 2) Sleep(1);
  }
  return g_functions;
}

std::string utf8(const wchar_t *text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

// Texts the system keeps are short: a longer one is cut here.
constexpr DWORD kTextChars = 512;

// A REG_SZ value of `key`, or "".
std::wstring string_value(const Functions &f, HKEY key, const wchar_t *name) {
  wchar_t buffer[kTextChars + 1];
  DWORD type = 0, size = kTextChars * sizeof(wchar_t);
  if (f.query_value(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::wstring();
  }
  buffer[size / sizeof(wchar_t) < kTextChars ? size / sizeof(wchar_t) : kTextChars] = L'\0';
  return buffer;
}

// A device's registry property as text (a list's first string), or "".
std::wstring property(const Functions &f, HDEVINFO set, SP_DEVINFO_DATA *device, DWORD which) {
  wchar_t buffer[kTextChars + 2] = {};
  DWORD type = 0;
  if (!f.get_property(set, device, which, &type, reinterpret_cast<BYTE *>(buffer),
                      kTextChars * sizeof(wchar_t), nullptr) ||
      (type != REG_SZ && type != REG_MULTI_SZ)) {
    return std::wstring();
  }
  return buffer;  // the buffer's zeros end it
}

// The `digits` hex digits after `tag` ("VID_") in a hardware or instance id, in lower case; ""
// when the id has none.
std::string id_part(const std::string &id, const char *tag, size_t digits) {
  std::string upper = id;
  for (char &c : upper) c = to_upper(c);
  const size_t at = upper.find(tag);
  if (at == std::string::npos) return "";
  std::string out = id.substr(at + strlen(tag), digits);
  if (out.size() != digits) return "";
  for (char &c : out) {
    if (!is_hex_digit(c)) return "";
    c = to_lower(c);
  }
  return out;
}

// The serial number of the USB device a port is on. XP keeps no such property; the instance id
// of the USB device ("USB\VID_0403&PID_6001\A12345") ends with it, unless Windows made the id up
// (it then holds '&': "USB\VID_0403&PID_6001&MI_00\6&1a2b3c&0&0000"). The port is that device
// (a CDC adapter), its child (an FTDI port) or its grandchild (a CDC interface of a composite
// device).
std::string usb_serial(const Functions &f, HDEVINFO set, SP_DEVINFO_DATA *device) {
  wchar_t id[kTextChars] = {};
  if (!f.get_instance_id(set, device, id, kTextChars, nullptr)) return "";
  DEVINST node = device->DevInst;
  for (int level = 0; level < 3; ++level) {
    const std::string text = utf8(id);
    const size_t second = text.find('\\', 4);
    if (text.compare(0, 4, "USB\\") == 0 && second != std::string::npos &&
        text.find("&MI_", 0) == std::string::npos) {
      const std::string serial = text.substr(second + 1);
      return serial.find('&') == std::string::npos ? serial : "";
    }
    DEVINST up = 0;
    if (f.get_parent(&up, node, 0) != CR_SUCCESS) return "";
    node = up;
    memset(id, 0, sizeof id);
    if (f.get_device_id(node, id, kTextChars - 1, 0) != CR_SUCCESS) return "";
  }
  return "";
}

// The Ports class holds the parallel ports too.
bool is_parallel_port(const std::string &name) {
  return name.size() >= 3 && to_lower(name[0]) == 'l' && to_lower(name[1]) == 'p' &&
         to_lower(name[2]) == 't';
}

// n of "COMn" for n from 1 to 255 (what pdvkit_pad_open takes), as digits; "" otherwise.
std::string com_number(const std::string &name) {
  if (name.size() < 4 || name.size() > 6 || to_lower(name[0]) != 'c' || to_lower(name[1]) != 'o' ||
      to_lower(name[2]) != 'm' || name[3] == '0') {
    return "";
  }
  uint64_t n = 0;
  return read_decimal(name.data() + 3, name.size() - 3, 255, &n) ? std::to_string(n) : "";
}

void add_port(const std::string &device, std::vector<PortFacts> *ports, PortFacts *port) {
  port->set(kPortDevice, device);
  const std::string com = com_number(device);
  if (!com.empty()) port->set(kPortCom, com);
  ports->push_back(*port);
}

void add_class_ports(const Functions &f, std::vector<PortFacts> *ports) {
  const HDEVINFO set = f.get_class_devs(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device;
    memset(&device, 0, sizeof device);
    device.cbSize = sizeof device;
    if (!f.enum_device_info(set, index, &device)) break;
    const HKEY key = f.open_dev_reg_key(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE || key == nullptr) continue;
    const std::string name = utf8(string_value(f, key, L"PortName").c_str());
    f.close_key(key);
    if (name.empty() || is_parallel_port(name)) continue;
    PortFacts port;
    const std::pair<DWORD, PortField> texts[] = {{SPDRP_FRIENDLYNAME, kPortDescription},
                                                 {SPDRP_MFG, kPortManufacturer},
                                                 {SPDRP_SERVICE, kPortDriver}};
    for (const auto &text : texts) {
      const std::string value = utf8(property(f, set, &device, text.first).c_str());
      if (!value.empty()) port.set(text.second, value);
    }
    const std::string hardware_id = utf8(property(f, set, &device, SPDRP_HARDWAREID).c_str());
    const std::string vendor = id_part(hardware_id, "VID_", 4);
    if (!vendor.empty()) {
      port.set(kPortVendorId, vendor);
      const std::string product = id_part(hardware_id, "PID_", 4);
      if (!product.empty()) port.set(kPortProductId, product);
      const std::string interface_number = id_part(hardware_id, "MI_", 2);
      if (!interface_number.empty()) port.set(kPortUsbInterface, interface_number);
      const std::string serial = usb_serial(f, set, &device);
      if (!serial.empty()) port.set(kPortSerial, serial);
    }
    add_port(name, ports, &port);
  }
  f.destroy_list(set);
}

// Port names are case-insensitive ("com3" is COM3).
bool same_name(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

bool listed(const std::vector<PortFacts> &ports, const std::string &name) {
  for (const PortFacts &port : ports) {
    if (same_name(port.get(kPortDevice), name)) return true;
  }
  return false;
}

// The ports that a driver registered by name alone (a legacy port, a virtual port, Wine's).
void add_registered_ports(const Functions &f, std::vector<PortFacts> *ports) {
  HKEY key;
  if (f.open_key(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                 &key) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t value_name[kTextChars];
    wchar_t data[kTextChars + 1];
    DWORD name_length = kTextChars, type = 0, size = kTextChars * sizeof(wchar_t);
    const LONG result = f.enum_value(key, index, value_name, &name_length, nullptr, &type,
                                     reinterpret_cast<BYTE *>(data), &size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;  // too long, or not a name
    data[size / sizeof(wchar_t) < kTextChars ? size / sizeof(wchar_t) : kTextChars] = L'\0';
    const std::string name = utf8(data);
    if (name.empty() || listed(*ports, name)) continue;
    PortFacts port;
    add_port(name, ports, &port);
  }
  f.close_key(key);
}

}  // namespace

void set_ports_root_for_testing(const char *) {}

void list_system_ports(std::vector<PortFacts> *ports) {
  const Functions &f = functions();
  if (f.setupapi && f.registry) add_class_ports(f, ports);  // a device's key is read too
  if (f.registry) add_registered_ports(f, ports);
}

}  // namespace platform
}  // namespace pdvkit
