// The outcome of the last open on each thread, its message, and the device a host named.
#include "platform/device_open.h"

#include <stdio.h>
#include <string.h>

#include "base/numbers.h"
#include "platform/bounded_format.h"
#include "platform/network_line.h"
#include "platform/network_name.h"

namespace pdvkit {
namespace platform {
namespace {

// The names kept for the message and the trace's label; both are cut well before this.
constexpr size_t kKeptName = kOpenMessageSize;
// The most of the device's names a message shows, before "...".
constexpr size_t kMessageNameMax = 200;

// Plain data, zero at the start of each thread (kOk is 0): made as the library's other
// thread-local buffers are, which a DLL loaded at run time may have on every Windows.
struct OpeningState {
  OpenOutcome outcome;
  bool by_port;
  uint32_t port;
  char given[kKeptName];   // "COM3", or the host's name
  char system[kKeptName];  // the port's device, or what the name resolves to; "" when none
  const char *scope_name;  // the named device not yet taken by an open
  bool scope_alive;
  OpenCancelled cancelled;  // the OpenCancelScope's, or null
  const void *cancel_context;
};
thread_local OpeningState t_opening;

const char *reason_phrase(OpenReason reason) {
  switch (reason) {
    case OpenReason::kOk:
      return "opened";
    case OpenReason::kNotFound:
      return "no such device";
    case OpenReason::kAccessDenied:
      return "permission denied";
    case OpenReason::kBusy:
      return "in use by another program or by this one";
    case OpenReason::kNotSerial:
      return "not a serial device";
    case OpenReason::kSettingsRefused:
      return "it did not take the pad's line settings";
    case OpenReason::kBadArgument:
      return "not a port or device name the library takes";
    case OpenReason::kNoResources:
      return "no memory or thread to open it with";
    case OpenReason::kOther:
      break;
  }
  return "the system refused it";
}

// How long the UTF-8 sequence at `text` is (1 to 4), or 0 when it is not one.
size_t utf8_sequence(const unsigned char *text) {
  const unsigned char lead = text[0];
  size_t length = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  if (lead == 0xE0 && text[1] < 0xA0) return 0;
  if (lead == 0xED && text[1] > 0x9F) return 0;
  if (lead == 0xF0 && text[1] < 0x90) return 0;
  if (lead == 0xF4 && text[1] > 0x8F) return 0;
  return length;
}

// Copies `text` into `out` as one line of UTF-8: control characters and bytes that are not UTF-8
// (a name in a Windows code page) become '?', and a character that does not fit whole is left
// out.
void copy_as_one_line(const char *text, char *out, size_t size) {
  const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
  size_t written = 0;
  while (*at != '\0') {
    const size_t length = utf8_sequence(at);
    if (length <= 1) {
      if (written + 1 >= size) break;
      out[written++] = (length == 0 || *at < 0x20 || *at == 0x7F) ? '?' : static_cast<char>(*at);
      ++at;
      continue;
    }
    if (written + length >= size) break;
    memcpy(out + written, at, length);
    written += length;
    at += length;
  }
  out[written] = '\0';
}

void keep_name(const char *name, char *out) {
  format_cut(out, kKeptName, "%s", name != nullptr ? name : "");
}

}  // namespace

const char *open_reason_name(OpenReason reason) {
  switch (reason) {
    case OpenReason::kOk:
      return "OK";
    case OpenReason::kNotFound:
      return "NOT_FOUND";
    case OpenReason::kAccessDenied:
      return "ACCESS_DENIED";
    case OpenReason::kBusy:
      return "BUSY";
    case OpenReason::kNotSerial:
      return "NOT_SERIAL";
    case OpenReason::kSettingsRefused:
      return "SETTINGS_REFUSED";
    case OpenReason::kBadArgument:
      return "BAD_ARGUMENT";
    case OpenReason::kNoResources:
      return "NO_RESOURCES";
    case OpenReason::kOther:
      break;
  }
  return "OTHER";
}

const OpenOutcome &last_open_outcome() {
  return t_opening.outcome;
}

void record_open_success() {
  OpenOutcome &outcome = t_opening.outcome;
  outcome.reason = OpenReason::kOk;
  outcome.system_error = 0;
  outcome.message[0] = '\0';
}

void record_open_failure(OpenReason reason, uint32_t system_error, const char *detail) {
  const OpeningState &state = t_opening;
  char name[2 * kKeptName + 4];
  if (state.system[0] != '\0') {
    format_cut(name, sizeof name, "%s (%s)", state.given, state.system);
  } else {
    format_cut(name, sizeof name, "%s", state.given[0] != '\0' ? state.given : "the device");
  }
  // A long name leaves room for the reason: it is cut between characters, with "...".
  if (strlen(name) > kMessageNameMax) {
    size_t cut = kMessageNameMax;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    memcpy(name + cut, "...", 4);
  }
  char code[64] = "";
  if (system_error != 0) {
    char code_name[48];
    system_error_name(system_error, code_name, sizeof code_name);
    format_cut(code, sizeof code, " (%s)", code_name);
  }
  const bool detailed = detail != nullptr && detail[0] != '\0';
  char text[sizeof name + 2 * kOpenMessageSize];
  format_cut(text, sizeof text, "cannot open %s: %s%s%s%s", name, reason_phrase(reason), code,
             detailed ? ": " : "", detailed ? detail : "");
  OpenOutcome &outcome = t_opening.outcome;
  outcome.reason = reason;
  outcome.system_error = system_error;
  copy_as_one_line(text, outcome.message, sizeof outcome.message);
}

void set_opening_port(uint32_t port) {
  OpeningState &state = t_opening;
  if (state.scope_alive) return;
  state.by_port = true;
  state.port = port;
  format_cut(state.given, sizeof state.given, "COM%u", static_cast<unsigned>(port));
  if (port > 255 ||
      !port_device_name(static_cast<uint8_t>(port), state.system, sizeof state.system)) {
    state.system[0] = '\0';
  }
}

void opening_label(char *out, size_t size) {
  const OpeningState &state = t_opening;
  char label[2 * kKeptName + 4];
  if (state.by_port) {
    format_cut(label, sizeof label, "%s = %s", state.given,
               state.system[0] != '\0' ? state.system : "?");
  } else if (state.system[0] != '\0') {
    format_cut(label, sizeof label, "%s = %s", state.given, state.system);
  } else {
    format_cut(label, sizeof label, "%s", state.given[0] != '\0' ? state.given : "?");
  }
  copy_as_one_line(label, out, size);
}

NamedDeviceScope::NamedDeviceScope(const char *name) {
  OpeningState &state = t_opening;
  state.scope_alive = true;
  state.scope_name = name;
  state.by_port = false;
  state.port = 0;
  keep_name(name, state.given);
  char resolved[kDeviceNameSize];
  // A network name is what the trace and the messages call the pad: nothing on the disk is asked.
  if (!is_network_name(name) && resolve_device_name(name, resolved, sizeof resolved)) {
    keep_name(resolved, state.system);
  } else {
    state.system[0] = '\0';
  }
}

NamedDeviceScope::~NamedDeviceScope() {
  OpeningState &state = t_opening;
  state.scope_alive = false;
  state.scope_name = nullptr;
}

const char *take_named_device() {
  OpeningState &state = t_opening;
  const char *name = state.scope_alive ? state.scope_name : nullptr;
  state.scope_name = nullptr;
  return name;
}

OpenCancelScope::OpenCancelScope(OpenCancelled cancelled, const void *context) {
  t_opening.cancelled = cancelled;
  t_opening.cancel_context = context;
}

OpenCancelScope::~OpenCancelScope() {
  t_opening.cancelled = nullptr;
  t_opening.cancel_context = nullptr;
}

bool open_cancelled() {
  const OpeningState &state = t_opening;
  return state.cancelled != nullptr && state.cancelled(state.cancel_context);
}

SerialDevice *open_device_by_name(const char *name) {
  return is_network_name(name) ? open_network_device(name) : open_named_serial_device(name);
}

bool parse_com_name(const char *name, uint32_t *number) {
  if (name == nullptr) return false;
  for (int i = 0; i < 3; ++i) {
    const char letter = static_cast<char>(name[i] & ~0x20);  // upper case; NUL stays NUL
    if (letter != "COM"[i]) return false;
  }
  const char *digits = name + 3;
  uint64_t value = 0;
  if (!read_decimal(digits, strlen(digits), UINT32_MAX, &value)) return false;
  *number = static_cast<uint32_t>(value);
  return true;
}

}  // namespace platform
}  // namespace pdvkit
