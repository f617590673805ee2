// The pad handles: one pad object for each handle, opened on a port or a named device; why the
// last open failed; the trace file set from inside the program; the library's version.
#include "pdvkit/pad_handle.h"

#include <stdio.h>
#include <string.h>

#include "pdvkit/pinpad_protocol.hpp"
#include "pinpad/exchange.h"
#include "pinpad/new_pad.h"
#include "pinpad/pad_cancel.h"
#include "pinpad/pad_line.h"
#include "platform/device_open.h"
#include "trace/pad_events.h"
#include "trace/trace_target.h"
#include "transport/port_device.h"

// The version is the project version of the build, handed in as bare tokens.
#ifndef PDVKIT_VERSION_TOKENS
#error "the build defines PDVKIT_VERSION_TOKENS (the project version)"
#endif
#define PDVKIT_STRINGIFY_TOKENS(tokens) #tokens
#define PDVKIT_STRINGIFY(tokens) PDVKIT_STRINGIFY_TOKENS(tokens)

struct pdvkit_pad {
  explicit pdvkit_pad(uint8_t port) : pad(port) {}

  // The pad object does not report whether its port opened; its reader thread runs only when
  // the device opened and took the line settings.
  bool port_opened() const { return pdvkit::transport::PortAccess::is_open(pad.port); }

  VERProtPinPad pad;
  pdvkit::pinpad::PadCancel cancel;
  pdvkit::pinpad::PadReopen reopen;
};

namespace {

namespace platform = pdvkit::platform;

static_assert(PDVKIT_OPEN_MESSAGE_MAX == platform::kOpenMessageSize, "the message's size");
static_assert(PDVKIT_PP_ANSWER_MAX == pdvkit::pinpad::kMaxAnswer, "the longest answer");
static_assert(ppCancelled == PDVKIT_PP_CANCELLED, "the cancelled status");
static_assert(
    PDVKIT_OPEN_OTHER == static_cast<int>(platform::OpenReason::kOther) &&
        PDVKIT_OPEN_NO_RESOURCES == static_cast<int>(platform::OpenReason::kNoResources) &&
        PDVKIT_OPEN_BAD_ARGUMENT == static_cast<int>(platform::OpenReason::kBadArgument) &&
        PDVKIT_OPEN_SETTINGS_REFUSED == static_cast<int>(platform::OpenReason::kSettingsRefused) &&
        PDVKIT_OPEN_NOT_SERIAL == static_cast<int>(platform::OpenReason::kNotSerial) &&
        PDVKIT_OPEN_BUSY == static_cast<int>(platform::OpenReason::kBusy) &&
        PDVKIT_OPEN_ACCESS_DENIED == static_cast<int>(platform::OpenReason::kAccessDenied) &&
        PDVKIT_OPEN_NOT_FOUND == static_cast<int>(platform::OpenReason::kNotFound) &&
        PDVKIT_OPEN_OK == static_cast<int>(platform::OpenReason::kOk),
    "the reasons are numbered as the interface numbers them");

// An open refused before any device was looked at; the trace has its line all the same.
pdvkit_pad *refuse(platform::OpenReason reason, const char *detail) {
  platform::record_open_failure(reason, 0, detail);
  pdvkit::trace::pad_open_failed(nullptr);
  return nullptr;
}

// A pad object on `port`, or on the device `name` when it is not null (port 0); null when it
// could not be made or its port did not open. It opens again by the same port or name when its
// device goes away.
pdvkit_pad *open_pad(uint8_t port, const char *name) {
  pdvkit_pad *handle = pdvkit::pinpad::new_pad<pdvkit_pad>(port);
  if (handle != nullptr && !handle->port_opened()) {
    delete handle;  // closes whatever the open set up
    handle = nullptr;
  }
  if (handle != nullptr) {
    handle->reopen.set(port, name, platform::OpenReason::kOk);
    PdvkitExchange::follow_departures(handle->pad, handle->reopen);
  }
  return handle;
}

}  // namespace

pdvkit_pad *PDVKIT_CALL pdvkit_pad_open(int port) {
  if (port < 0 || port > 255) {
    char name[24];
    snprintf(name, sizeof name, "COM%d", port);
    platform::NamedDeviceScope named(name);  // names it for the message; nothing is opened
    return refuse(platform::OpenReason::kBadArgument, "COM ports are numbered 0 to 255");
  }
  platform::set_opening_port(static_cast<uint32_t>(port));
  return open_pad(static_cast<uint8_t>(port), nullptr);
}

pdvkit_pad *PDVKIT_CALL pdvkit_pad_open_device(const char *device) {
  if (device == nullptr || device[0] == '\0') {
    platform::set_opening_port(0);
    return refuse(platform::OpenReason::kBadArgument,
                  device == nullptr ? "no device name (null)" : "an empty device name");
  }
  if (strnlen(device, platform::kDeviceNameSize) >= platform::kDeviceNameSize) {
    platform::NamedDeviceScope named(device);
    return refuse(platform::OpenReason::kBadArgument, "the name has 4096 bytes or more");
  }
  uint32_t number = 0;
  if (platform::parse_com_name(device, &number)) {
    if (number <= 255) return pdvkit_pad_open(static_cast<int>(number));
    if (!platform::com_names_beyond_port_range()) {
      platform::NamedDeviceScope named(device);
      return refuse(platform::OpenReason::kBadArgument, "COM ports are numbered 0 to 255");
    }
  }
  platform::NamedDeviceScope named(device);
  return open_pad(0, device);
}

int PDVKIT_CALL pdvkit_open_error(char *message, uint32_t size) {
  const platform::OpenOutcome &outcome = platform::last_open_outcome();
  if (message != nullptr && size > 0) {
    const size_t length = strnlen(outcome.message, sizeof outcome.message - 1);
    size_t kept = length < size ? length : size - 1;
    // A cut falls between characters: UTF-8 continuation bytes go with the one they follow.
    while (kept < length && kept > 0 &&
           (static_cast<unsigned char>(outcome.message[kept]) & 0xC0) == 0x80) {
      --kept;
    }
    memcpy(message, outcome.message, kept);
    message[kept] = '\0';
  }
  return static_cast<int>(outcome.reason);
}

int PDVKIT_CALL pdvkit_open_system_error(void) {
  const platform::OpenOutcome &outcome = platform::last_open_outcome();
  return outcome.reason == platform::OpenReason::kOk ? 0 : static_cast<int>(outcome.system_error);
}

int PDVKIT_CALL pdvkit_trace_to(const char *path) {
  return static_cast<int>(pdvkit::trace::set_trace_target(path));
}

uint16_t PDVKIT_CALL pdvkit_pad_command(pdvkit_pad *pad, const char *command, char *answer,
                                        uint32_t timeout_ms, uint8_t *length) {
  if (length == nullptr) return ppWriteFailed;
  *length = 0;
  // Refused before the line: a command that went out would leave its answer unread.
  if (pad == nullptr || (answer == nullptr && timeout_ms != 0)) return ppWriteFailed;
  return PdvkitExchange::run(pad->pad, command, answer, timeout_ms, *length, pad->cancel,
                             &pad->reopen);
}

void PDVKIT_CALL pdvkit_pad_cancel(pdvkit_pad *pad) {
  if (pad != nullptr) PdvkitExchange::cancel(pad->pad, pad->cancel);
}

void PDVKIT_CALL pdvkit_pad_close(pdvkit_pad *pad) {
  delete pad;
}

const char *PDVKIT_CALL pdvkit_version(void) {
  return PDVKIT_STRINGIFY(PDVKIT_VERSION_TOKENS);
}
