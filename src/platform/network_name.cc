// Network names of pads: the scheme, the host and the port.
#include "platform/network_name.h"

#include <string.h>

#include "base/char_class.h"
#include "base/numbers.h"

namespace pdvkit {
namespace platform {
namespace {

struct Scheme {
  const char *prefix;
  NetworkMode mode;
};

constexpr Scheme kSchemes[] = {
    {"tcp://", NetworkMode::kRaw},
    {"socket://", NetworkMode::kRaw},
    {"rfc2217://", NetworkMode::kRfc2217},
};

// The scheme `name` begins with (in any case), or null.
const Scheme *scheme_of(const char *name) {
  if (name == nullptr) return nullptr;
  for (const Scheme &scheme : kSchemes) {
    const size_t length = strlen(scheme.prefix);
    size_t i = 0;
    while (i < length && to_lower(name[i]) == scheme.prefix[i]) ++i;
    if (i == length) return &scheme;
  }
  return nullptr;
}

// A character of a host name or an IPv4 address.
bool is_name_character(char c) {
  return is_digit(c) || is_upper(c) || is_lower(c) || c == '-' || c == '.' || c == '_';
}

// A character of an IPv6 address in brackets, a zone ("%eth0") included.
bool is_address6_character(char c) {
  return is_name_character(c) || c == ':' || c == '%';
}

}  // namespace

bool is_network_name(const char *name) {
  return scheme_of(name) != nullptr;
}

bool parse_network_name(const char *name, NetworkName *out, const char **why) {
  const Scheme *scheme = scheme_of(name);
  if (scheme == nullptr) {
    *why = "not a tcp://, socket:// or rfc2217:// name";
    return false;
  }
  const char *host = name + strlen(scheme->prefix);
  const char *host_end = nullptr;
  const char *after = nullptr;
  if (host[0] == '[') {
    ++host;
    host_end = host;
    while (is_address6_character(*host_end)) ++host_end;
    if (*host_end != ']') {
      *why = "an IPv6 address needs its closing bracket, and holds only hex digits, ':' and '.'";
      return false;
    }
    after = host_end + 1;
  } else {
    host_end = host;
    while (is_name_character(*host_end)) ++host_end;
    after = host_end;
  }
  const size_t host_length = static_cast<size_t>(host_end - host);
  if (host_length == 0) {
    *why = "no host before the port (tcp://HOST:PORT)";
    return false;
  }
  if (host_length >= kNetworkHostSize) {
    *why = "the host has more than 255 characters";
    return false;
  }
  if (*after != ':') {
    *why = *after == '\0' ? "no port after the host (tcp://HOST:PORT)"
                          : "a character that no host name or address has";
    return false;
  }
  const char *digits = after + 1;
  uint64_t port = 0;
  if (!read_decimal(digits, strlen(digits), 65535, &port) || port == 0) {
    *why = "the port is not a number from 1 to 65535";
    return false;
  }
  out->mode = scheme->mode;
  memcpy(out->host, host, host_length);
  out->host[host_length] = '\0';
  out->port_number = static_cast<uint16_t>(port);
  size_t at = sizeof out->port - 1;
  out->port[at] = '\0';
  do {
    out->port[--at] = static_cast<char>('0' + port % 10);
    port /= 10;
  } while (port != 0);
  memmove(out->port, out->port + at, sizeof out->port - at);
  return true;
}

}  // namespace platform
}  // namespace pdvkit
