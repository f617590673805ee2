/*
 * Runs the ser2net program as a child process in front of a serial device and opens pads through
 * it. The constructor picks two ports, writes a configuration into a new temporary folder, starts
 * the child and polls the kernel's TCP table until both ports listen or five seconds have passed.
 * The destructor stops the child before it removes the files. OpenThroughSer2net needs only a URL
 * and repeats the open while the port is busy.
 */
#include "network/ser2net_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "network/scripted_server.h"

namespace network_test {
namespace {

using Clock = std::chrono::steady_clock;

// Whether something listens on 127.0.0.1:`port`, as /proc/net/tcp lists it: asked without
// connecting, since a connection to ser2net opens its device.
bool listening(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[32];
  snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // State 0A is LISTEN; connections that use the same local port have other states.
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

}  // namespace

Ser2net::Ser2net(const std::string &program, const std::string &device) {
  char folder[] = "/tmp/pdvkit-ser2net-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  folder_ = folder;
  raw_port_ = unused_port();
  rfc2217_port_ = unused_port();
  config_ = folder_ + "/ser2net.yaml";
  std::ofstream config(config_);
  config << "connection: &raw\n"
         << "  accepter: tcp,127.0.0.1," << raw_port_ << "\n"
         << "  connector: serialdev," << device << ",9600n81,local\n"
         << "connection: &rfc2217\n"
         << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217_port_ << "\n"
         << "  connector: serialdev," << device << ",9600n81,local\n";
  // Closing flushes the text to disk, which must happen before the child reads it.
  config.close();
  const std::string log = folder_ + "/ser2net.log";
  pid_ = fork();
  if (pid_ == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    // -n: stays in the foreground; -d: no syslog.
    execl(program.c_str(), "ser2net", "-n", "-d", "-c", config_.c_str(), nullptr);
    // Reached only if execl fails. _exit ends the child without running the exit handlers it
    // inherited from the test program.
    _exit(127);
  }
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < give_up && !(listening(raw_port_) && listening(rfc2217_port_))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ok_ = listening(raw_port_) && listening(rfc2217_port_);
}

Ser2net::~Ser2net() {
  // The test matters because kill with -1 would signal every process it may reach.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (!folder_.empty()) {
    unlink(config_.c_str());
    unlink((folder_ + "/ser2net.log").c_str());
    rmdir(folder_.c_str());
  }
}

std::string Ser2net::url(bool rfc2217) const {
  return std::string(rfc2217 ? "rfc2217" : "tcp") +
         "://127.0.0.1:" + std::to_string(rfc2217 ? rfc2217_port_ : raw_port_);
}

pdvkit_pad *OpenThroughSer2net(const std::string &url, int *busy_answers) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(3);
  if (busy_answers != nullptr) *busy_answers = 0;
  for (;;) {
    pdvkit_pad *pad = pdvkit_pad_open_device(url.c_str());
    // Only a busy port is worth another try; success, another error or the deadline returns at
    // once.
    if (pad != nullptr || pdvkit_open_error(nullptr, 0) != PDVKIT_OPEN_BUSY ||
        Clock::now() > give_up) {
      return pad;
    }
    if (busy_answers != nullptr) ++*busy_answers;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace network_test
