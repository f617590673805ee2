// GetLastError of a failed COM open to the open's reason; the system's error names; the names a
// host gives a device.
#include <stdio.h>
#include <string.h>

#include "platform/bounded_format.h"
#include "platform/device_open.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {
namespace {

struct ErrorName {
  uint32_t code;
  const char *name;
};

// The names of the errors an open can meet, some absent from mingw's headers, so by number.
constexpr ErrorName kErrorNames[] = {
    {1, "ERROR_INVALID_FUNCTION"},       {2, "ERROR_FILE_NOT_FOUND"},
    {3, "ERROR_PATH_NOT_FOUND"},         {4, "ERROR_TOO_MANY_OPEN_FILES"},
    {5, "ERROR_ACCESS_DENIED"},          {6, "ERROR_INVALID_HANDLE"},
    {8, "ERROR_NOT_ENOUGH_MEMORY"},      {14, "ERROR_OUTOFMEMORY"},
    {15, "ERROR_INVALID_DRIVE"},         {21, "ERROR_NOT_READY"},
    {22, "ERROR_BAD_COMMAND"},           {31, "ERROR_GEN_FAILURE"},
    {32, "ERROR_SHARING_VIOLATION"},     {50, "ERROR_NOT_SUPPORTED"},
    {55, "ERROR_DEV_NOT_EXIST"},         {87, "ERROR_INVALID_PARAMETER"},
    {123, "ERROR_INVALID_NAME"},         {161, "ERROR_BAD_PATHNAME"},
    {206, "ERROR_FILENAME_EXCED_RANGE"}, {267, "ERROR_DIRECTORY"},
    {433, "ERROR_NO_SUCH_DEVICE"},       {1167, "ERROR_DEVICE_NOT_CONNECTED"},
    {1450, "ERROR_NO_SYSTEM_RESOURCES"}, {1617, "ERROR_DEVICE_REMOVED"},
};

// Winsock's, for a pad behind a device server.
constexpr ErrorName kNetworkErrorNames[] = {
    {10035, "WSAEWOULDBLOCK"},  {10051, "WSAENETUNREACH"}, {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},   {10060, "WSAETIMEDOUT"},   {10061, "WSAECONNREFUSED"},
    {10065, "WSAEHOSTUNREACH"}, {10103, "WSAECANCELLED"},  {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},    {11003, "WSANO_RECOVERY"}, {11004, "WSANO_DATA"},
};

// The name of `code` in `table`, or null.
template <size_t N>
const char *name_in(const ErrorName (&table)[N], uint32_t code) {
  for (const ErrorName &known : table) {
    if (known.code == code) return known.name;
  }
  return nullptr;
}

// "\\.\COM<n>" in any case.
bool is_com_port_name(const char *name) {
  uint32_t number = 0;
  return strncmp(name, "\\\\.\\", 4) == 0 && parse_com_name(name + 4, &number);
}

}  // namespace

void record_comm_open_failure(const char *name, uint32_t error) {
  const bool com_port = is_com_port_name(name);
  OpenReason reason = OpenReason::kOther;
  const char *detail = nullptr;
  switch (error) {
    case 2:     // ERROR_FILE_NOT_FOUND
    case 3:     // ERROR_PATH_NOT_FOUND
    case 15:    // ERROR_INVALID_DRIVE
    case 55:    // ERROR_DEV_NOT_EXIST
    case 433:   // ERROR_NO_SUCH_DEVICE
    case 1167:  // ERROR_DEVICE_NOT_CONNECTED
      reason = OpenReason::kNotFound;
      detail = com_port ? "is the pad plugged in, and is this its COM port?" : nullptr;
      break;
    case 5:  // ERROR_ACCESS_DENIED
      // A COM port is opened without sharing: another open handle on it refuses this one.
      reason = com_port ? OpenReason::kBusy : OpenReason::kAccessDenied;
      detail = com_port ? "another program, or this one, has it open" : nullptr;
      break;
    case 32:  // ERROR_SHARING_VIOLATION
      reason = OpenReason::kBusy;
      detail = "another program, or this one, has it open";
      break;
    case 123:  // ERROR_INVALID_NAME
    case 161:  // ERROR_BAD_PATHNAME
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      reason = OpenReason::kBadArgument;
      break;
    case 4:     // ERROR_TOO_MANY_OPEN_FILES
    case 8:     // ERROR_NOT_ENOUGH_MEMORY
    case 14:    // ERROR_OUTOFMEMORY
    case 1450:  // ERROR_NO_SYSTEM_RESOURCES
      reason = OpenReason::kNoResources;
      break;
    default:
      break;
  }
  record_open_failure(reason, error, detail);
}

bool resolve_device_name(const char *name, char *out, size_t size) {
  uint32_t number = 0;
  if (name == nullptr || !parse_com_name(name, &number)) return false;
  const int n = snprintf(out, size, "\\\\.\\COM%u", static_cast<unsigned>(number));
  return n > 0 && static_cast<size_t>(n) < size;
}

bool com_names_beyond_port_range() {
  return true;
}

void system_error_name(uint32_t code, char *out, size_t size) {
  const char *name = name_in(kErrorNames, code);
  if (name == nullptr) name = name_in(kNetworkErrorNames, code);
  if (name != nullptr) {
    format_cut(out, size, "%s (%u)", name, static_cast<unsigned>(code));
    return;
  }
  format_cut(out, size, "error %u", static_cast<unsigned>(code));
}

uint32_t last_system_error() {
  return static_cast<uint32_t>(::GetLastError());
}

void clear_system_error() {
  ::SetLastError(0);
}

}  // namespace platform
}  // namespace pdvkit
