// The names of pads behind a serial device server: "tcp://HOST:PORT" (and its synonym
// "socket://HOST:PORT"), a raw TCP port that carries the line's bytes, and "rfc2217://HOST:PORT",
// Telnet with the COM port control option. HOST is a name, an IPv4 address, or an IPv6 address
// in brackets.
#ifndef PDVKIT_PLATFORM_NETWORK_NAME_H_
#define PDVKIT_PLATFORM_NETWORK_NAME_H_

#include <stddef.h>
#include <stdint.h>

namespace pdvkit {
namespace platform {

enum class NetworkMode {
  kRaw,      // tcp://, socket://
  kRfc2217,  // rfc2217://
};

// The longest host a network name may give (a DNS name has at most 253 characters), NUL
// included.
constexpr size_t kNetworkHostSize = 256;

struct NetworkName {
  NetworkMode mode;
  char host[kNetworkHostSize];  // without the brackets of an IPv6 address
  char port[6];                 // the port's digits as given, leading zeros dropped
  uint16_t port_number;         // 1 to 65535
};

// True when `name` begins with one of the schemes (in any case): such a name is always a
// network name, whatever the file system holds (a file by that name is reached as "./tcp://...").
bool is_network_name(const char *name);

// Reads a network name. False, with `*why` saying what is wrong, when the scheme is not one of
// the three, the host is missing, too long, holds a character no host name or address has, or
// an IPv6 address lacks its closing bracket, or the port is missing, not decimal or not 1 to
// 65535, or anything follows it.
bool parse_network_name(const char *name, NetworkName *out, const char **why);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_NETWORK_NAME_H_
