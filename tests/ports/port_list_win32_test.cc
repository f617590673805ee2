// The list of serial ports on Windows (run under Wine): a port that SERIALCOMM names, and a device
// of the Ports class that the test registers, each added for the run and removed after it. No
// port is opened.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// After windows.h.
#include <setupapi.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/ports.h"
#include "ports/listed_ports.h"

namespace {

const GUID kPortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

using pdvkit_test::list_ports;
using pdvkit_test::Port;

const Port *find_port(const std::vector<Port> &ports, const std::string &device) {
  for (const Port &port : ports) {
    if (port.at("device") == device) return &port;
  }
  return nullptr;
}

// Values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM for the life of the object. HKLM\HARDWARE is
// made anew at each start of Windows, so its keys are volatile.
class SerialCommValues {
 public:
  // (value name, port name) pairs.
  SerialCommValues(std::initializer_list<std::pair<const wchar_t *, const wchar_t *>> values)
      : values_(values.begin(), values.end()) {
    ok_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                          REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key_,
                          nullptr) == ERROR_SUCCESS;
    for (const auto &value : values_) {
      ok_ =
          ok_ && RegSetValueExW(key_, value.first.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE *>(value.second.c_str()),
                                static_cast<DWORD>((value.second.size() + 1) * sizeof(wchar_t))) ==
                     ERROR_SUCCESS;
    }
  }
  ~SerialCommValues() {
    if (key_ == nullptr) return;
    for (const auto &value : values_) RegDeleteValueW(key_, value.first.c_str());
    RegCloseKey(key_);
  }
  bool ok() const { return ok_; }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> values_;
  HKEY key_ = nullptr;
  bool ok_ = false;
};

TEST(PortListWindows, APortThatSerialCommNames) {
  SerialCommValues values{{L"\\Device\\PdvkitTest7", L"COM7"},
                          {L"\\Device\\PdvkitTest10", L"COM10"},
                          {L"\\Device\\PdvkitTest2", L"COM2"},
                          {L"\\Device\\PdvkitTestVirtual", L"CNCA0"}};
  ASSERT_TRUE(values.ok());
  const std::vector<Port> ports = list_ports();
  const Port *com7 = find_port(ports, "COM7");
  ASSERT_NE(com7, nullptr);
  // Only the name is known; whether it opens only an open would tell (and it raises DTR).
  EXPECT_EQ(*com7, (Port{{"device", "COM7"}, {"com", "7"}}));
  const Port *virtual_port = find_port(ports, "CNCA0");
  ASSERT_NE(virtual_port, nullptr);
  EXPECT_EQ(*virtual_port, (Port{{"device", "CNCA0"}}));  // no COM number reaches it
  // COM2, COM7, COM10 in that order, wherever the system's own ports fall between them.
  std::vector<std::string> order;
  for (const Port &port : ports) {
    const std::string &device = port.at("device");
    if (device == "COM2" || device == "COM7" || device == "COM10") order.push_back(device);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"COM2", "COM7", "COM10"}));
}

// The "com" field is n of COMn for n from 1 to 255, written without leading zeros.
TEST(PortListWindows, TheComNumberOfEachName) {
  SerialCommValues values{{L"\\Device\\PdvkitTest255", L"COM255"},
                          {L"\\Device\\PdvkitTest256", L"COM256"},
                          {L"\\Device\\PdvkitTest042", L"COM042"},
                          {L"\\Device\\PdvkitTest1000", L"COM1000"},
                          {L"\\Device\\PdvkitTest25x", L"COM25x"}};
  ASSERT_TRUE(values.ok());
  const std::vector<Port> ports = list_ports();
  const struct {
    const char *device;
    const char *com;  // "": none
  } rows[] = {{"COM255", "255"}, {"COM256", ""}, {"COM042", ""}, {"COM1000", ""}, {"COM25x", ""}};
  for (const auto &row : rows) {
    const Port *port = find_port(ports, row.device);
    ASSERT_NE(port, nullptr) << row.device;
    EXPECT_EQ(port->count("com") ? port->at("com") : "", row.com) << row.device;
  }
}

TEST(PortListWindows, ANameThatIsGoneIsNotListed) {
  {
    SerialCommValues values{{L"\\Device\\PdvkitTestGone", L"COM231"}};
    ASSERT_TRUE(values.ok());
    EXPECT_NE(find_port(list_ports(), "COM231"), nullptr);
  }
  EXPECT_EQ(find_port(list_ports(), "COM231"), nullptr);  // a snapshot each time
}

// A device of the Ports class, registered for the life of the object with the properties a USB
// adapter's driver gives it, and removed after.
class FakePortsDevice {
 public:
  FakePortsDevice(const wchar_t *instance_id, const wchar_t *port_name) {
    set_ = SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
    if (set_ == INVALID_HANDLE_VALUE) return;
    device_.cbSize = sizeof device_;
    // A run that died before removing its device left it registered.
    if (SetupDiOpenDeviceInfoW(set_, instance_id, nullptr, 0, &device_)) {
      SetupDiRemoveDevice(set_, &device_);
    }
    device_.cbSize = sizeof device_;
    if (!SetupDiCreateDeviceInfoW(set_, instance_id, &kPortsClass, L"Fake serial port", nullptr, 0,
                                  &device_)) {
      failure_ = "SetupDiCreateDeviceInfoW " + std::to_string(GetLastError());
      return;
    }
    if (!SetupDiRegisterDeviceInfo(set_, &device_, 0, nullptr, nullptr, nullptr)) {
      failure_ = "SetupDiRegisterDeviceInfo " + std::to_string(GetLastError());
      return;
    }
    registered_ = true;
    const std::wstring friendly = std::wstring(L"Pdvkit Test Port (") + port_name + L")";
    set_text(SPDRP_FRIENDLYNAME, friendly.c_str(), false);
    set_text(SPDRP_HARDWAREID, L"USB\\VID_F00D&PID_0B0E&REV_0100&MI_01", true);
    set_text(SPDRP_MFG, L"Example Instruments", false);
    set_text(SPDRP_SERVICE, L"exampleser", false);
    const HKEY key =
        SetupDiCreateDevRegKeyW(set_, &device_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    if (key == INVALID_HANDLE_VALUE) {
      failure_ = "SetupDiCreateDevRegKeyW " + std::to_string(GetLastError());
      return;
    }
    if (RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE *>(port_name),
                       static_cast<DWORD>((wcslen(port_name) + 1) * sizeof(wchar_t))) !=
        ERROR_SUCCESS) {
      failure_ = "PortName";
    }
    RegCloseKey(key);
  }
  ~FakePortsDevice() {
    if (registered_) SetupDiRemoveDevice(set_, &device_);
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }
  // "" when every step worked, else the step that failed.
  const std::string &failure() const { return failure_; }

 private:
  void set_text(DWORD property, const wchar_t *text, bool list) {
    std::wstring value = text;
    value.push_back(L'\0');
    if (list) value.push_back(L'\0');  // a REG_MULTI_SZ ends with an empty string
    if (!SetupDiSetDeviceRegistryPropertyW(set_, &device_, property,
                                           reinterpret_cast<const BYTE *>(value.c_str()),
                                           static_cast<DWORD>(value.size() * sizeof(wchar_t))) &&
        failure_.empty()) {
      failure_ = "property " + std::to_string(property) + ": " + std::to_string(GetLastError());
    }
  }

  HDEVINFO set_ = INVALID_HANDLE_VALUE;
  SP_DEVINFO_DATA device_ = {};
  bool registered_ = false;
  std::string failure_;
};

TEST(PortListWindows, ADeviceOfThePortsClass) {
  {
    // Its instance id is a USB device's, serial number last, as a CDC adapter's is.
    FakePortsDevice device(L"USB\\VID_F00D&PID_0B0E\\EX12345", L"COM9");
    ASSERT_EQ(device.failure(), "");
    SerialCommValues values{{L"\\Device\\PdvkitTest9", L"COM9"}};  // listed once, by the class
    ASSERT_TRUE(values.ok());
    const std::vector<Port> ports = list_ports();
    const Port *com9 = find_port(ports, "COM9");
    ASSERT_NE(com9, nullptr);
    EXPECT_EQ(*com9, (Port{{"device", "COM9"},
                           {"com", "9"},
                           {"description", "Pdvkit Test Port (COM9)"},
                           {"vendor_id", "f00d"},
                           {"product_id", "0b0e"},
                           {"usb_interface", "01"},
                           {"serial", "EX12345"},
                           {"manufacturer", "Example Instruments"},
                           {"driver", "exampleser"}}));
    size_t count = 0;
    for (const Port &port : ports) count += port.at("device") == "COM9" ? 1 : 0;
    EXPECT_EQ(count, 1u);
  }
  EXPECT_EQ(find_port(list_ports(), "COM9"), nullptr);  // the device is gone with the test
}

TEST(PortListWindows, OutOfRangeAndUnknownFieldsAreNull) {
  SerialCommValues values{{L"\\Device\\PdvkitTest5", L"COM5"}};
  ASSERT_TRUE(values.ok());
  pdvkit_port_list *list = pdvkit_ports();
  ASSERT_NE(list, nullptr);
  const uint32_t count = pdvkit_ports_count(list);
  ASSERT_GE(count, 1u);
  EXPECT_EQ(pdvkit_ports_field(list, count, "device"), nullptr);
  EXPECT_EQ(pdvkit_ports_field(list, 0, "Device"), nullptr);
  EXPECT_EQ(pdvkit_ports_field(list, 0, "by_id"), nullptr);  // Linux's only
  EXPECT_EQ(pdvkit_ports_field(list, 0, "accessible"), nullptr);
  pdvkit_ports_free(list);
}

}  // namespace
