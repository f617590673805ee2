// Debian's ser2net on 127.0.0.1, started in front of a device with a raw port and an RFC 2217
// port of its own choosing; the ser2net tests and the device server benchmark use it.
#ifndef PDVKIT_TESTS_NETWORK_SER2NET_SERVER_H_
#define PDVKIT_TESTS_NETWORK_SER2NET_SERVER_H_

#include <stdint.h>
#include <sys/types.h>

#include <string>

#include "pdvkit/pad_handle.h"

namespace network_test {

// ser2net (the program at `program`) with a raw port and an RFC 2217 port in front of `device`,
// which it opens at 9600 baud so that the negotiation's 1200 shows; stopped by the destructor.
class Ser2net {
 public:
  Ser2net(const std::string &program, const std::string &device);
  ~Ser2net();
  Ser2net(const Ser2net &) = delete;
  Ser2net &operator=(const Ser2net &) = delete;

  // Both ports listen.
  bool ok() const { return ok_; }
  std::string url(bool rfc2217) const;

 private:
  std::string folder_;
  std::string config_;
  uint16_t raw_port_ = 0;
  uint16_t rfc2217_port_ = 0;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// Opens `url`; ser2net lets its device go a moment after the last client of either port left,
// and answers a new client "Port's device already in use" until then, so BUSY is tried again
// for a while. `busy_answers`, when given, counts the BUSY answers before the one returned.
pdvkit_pad *OpenThroughSer2net(const std::string &url, int *busy_answers = nullptr);

}  // namespace network_test

#endif  // PDVKIT_TESTS_NETWORK_SER2NET_SERVER_H_
