// The tests' device server: one connection at a time, each served to its end.
#include "network/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "sim/packet.h"

namespace network_test {
namespace {

constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kBinary = 0, kSga = 3, kComPort = 44;

// Returns a listening descriptor, or -1 with nothing left open. `port` is written on success only,
// so callers that start it at 0 can take 0 as failure.
int listen_on_loopback(int backlog, uint16_t *port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The order matters: sin_port is still 0, so bind lets the kernel pick a free port, and
  // getsockname then reads the choice back into `address`.
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// If the socket or the pipe cannot be made, no thread starts and the descriptors not obtained stay
// -1, which the destructor allows for.
ScriptedServer::ScriptedServer(ServerScript script) : script_(std::move(script)) {
  listen_fd_ = listen_on_loopback(4, &port_);
  int stop[2];
  if (listen_fd_ < 0 || pipe2(stop, O_CLOEXEC) != 0) return;
  stop_read_ = stop[0];
  stop_write_ = stop[1];
  thread_ = std::thread([this] { serve(); });
}

// The byte in the pipe is never read, so it stays readable and ends both loops: serve_connection
// breaks out of its poll, then serve returns from its own. The join comes before the closes
// because the thread uses these descriptors until it ends.
ScriptedServer::~ScriptedServer() {
  if (thread_.joinable()) {
    const uint8_t byte = 1;
    (void)!write(stop_write_, &byte, 1);
    thread_.join();
  }
  for (int fd : {listen_fd_, stop_read_, stop_write_}) {
    if (fd >= 0) close(fd);
  }
}

std::string ScriptedServer::url() const {
  return std::string(script_.telnet ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(port_);
}

// This getter and the three below return copies made under the lock, so a test can call them while
// the serving thread is still appending.
std::vector<ComCommand> ScriptedServer::commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}
std::vector<Bytes> ScriptedServer::option_commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return option_commands_;
}
std::vector<Bytes> ScriptedServer::packets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_;
}
std::vector<bool> ScriptedServer::packets_after_purge_answer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return after_purge_answer_;
}

// One thread accepts and serves, so a second client waits in the listen queue until the first
// connection has ended.
void ScriptedServer::serve() {
  for (;;) {
    pollfd fds[2] = {{stop_read_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || (fds[0].revents & POLLIN) != 0) return;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections count from 1, which is the number reset_mid_answer looks for.
    const int number = ++connections_;
    serve_connection(fd, number);
  }
}

// Sends the bytes as they stand, looping over partial sends. MSG_NOSIGNAL turns a client that has
// gone into an error instead of a SIGPIPE that would end the test program; the rest is then
// dropped.
void ScriptedServer::send_raw(int fd, const Bytes &bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// For the pad's bytes, as opposed to Telnet commands: on a Telnet port a 255 is doubled so that
// the client does not take it for the start of a command.
void ScriptedServer::send_line(int fd, const Bytes &bytes) {
  Bytes stream;
  for (uint8_t b : bytes) {
    stream.push_back(b);
    if (script_.telnet && b == kIac) stream.push_back(kIac);
  }
  send_raw(fd, stream);
}

// Plays the pad: gathers bytes into frame_ until a packet is whole, records it, then sends ACK and
// the scripted answer together. Setting `reset` makes serve_connection drop the rest of the read
// and end the connection.
void ScriptedServer::handle_line_byte(int fd, uint8_t byte, int number, bool *reset) {
  using pdvkit_sim::kETX;
  using pdvkit_sim::kSI;
  using pdvkit_sim::kSO;
  using pdvkit_sim::kSTX;
  if (frame_.empty() && byte != kSTX && byte != kSI) return;  // ACK, NAK between packets
  if (frame_.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes that came in the same read as the purge were sent before its answer.
    after_purge_answer_.push_back(purge_answered_ && received_at_ > purge_answered_at_);
    // One purge answer counts for one packet; the next packet needs a new purge to be marked true.
    purge_answered_ = false;
  }
  frame_.push_back(byte);
  const uint8_t end = frame_[0] == kSTX ? kETX : kSO;
  // One check character follows the end byte, so the packet is whole when the end byte is second
  // to last. With STX O K ETX check, that is K when ETX arrives and ETX one byte later. The size
  // test keeps the index in range.
  if (frame_.size() < 3 || frame_[frame_.size() - 2] != end) return;
  const Bytes packet = std::move(frame_);
  frame_.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.push_back(packet);
  }
  Bytes reply = {pdvkit_sim::kACK};
  const std::vector<uint8_t> answer = pdvkit_sim::make_packet(script_.answer, packet[0] == kSTX);
  if (script_.reset_mid_answer && number == 1 && !answered_once_) {
    // The ACK goes out whole, followed by half of the answer, rounded down.
    reply.insert(reply.end(), answer.begin(), answer.begin() + answer.size() / 2);
    send_line(fd, reply);
    *reset = true;
  } else {
    reply.insert(reply.end(), answer.begin(), answer.end());
    send_line(fd, reply);
    if (script_.close_after_answer) {
      // Time for the host's ACK of the answer, then the end.
      usleep(200 * 1000);
      *reset = true;
      // Tells serve_connection that this end is orderly, since `reset` alone would make it abort
      // the connection.
      closing_ = true;
    }
  }
  answered_once_ = true;
}

// Serves one client until it leaves, the script ends the connection or the destructor asks to
// stop. On a raw port each byte goes straight to handle_line_byte; on a Telnet port the state
// machine below first takes out the commands.
void ScriptedServer::serve_connection(int fd, int number) {
  frame_.clear();
  closing_ = false;
  if (!script_.first_bytes.empty()) send_raw(fd, script_.first_bytes);
  bool reset = false;
  if (!script_.close_after_first) {
    // State, verb and sub live outside the read loop, so a command cut between two reads carries
    // on with the next one.
    enum { kData, kCommand, kOption, kSubnegotiation, kSubIac } state = kData;
    uint8_t verb = 0;
    Bytes sub;
    for (;;) {
      pollfd fds[2] = {{stop_read_, POLLIN, 0}, {fd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 || (fds[0].revents & POLLIN) != 0) break;
      uint8_t in[512];
      const ssize_t n = recv(fd, in, sizeof in, 0);
      if (n <= 0) break;
      // One time for the whole read: bytes that arrived along with a purge are thereby dated
      // before its answer, however long that answer is delayed.
      received_at_ = std::chrono::steady_clock::now();
      for (ssize_t i = 0; i < n && !reset; ++i) {
        const uint8_t b = in[i];
        if (!script_.telnet) {
          handle_line_byte(fd, b, number, &reset);
          continue;
        }
        switch (state) {
          case kData:
            if (b == kIac) {
              state = kCommand;
            } else {
              handle_line_byte(fd, b, number, &reset);
            }
            break;
          case kCommand:
            // Falling back to data is the default, so commands without an operand, such as NOP,
            // are dropped.
            state = kData;
            if (b == kIac) {
              handle_line_byte(fd, b, number, &reset);
            } else if (b >= kWill) {
              // 255 was handled above, so this range holds just the four verbs, 251 to 254.
              verb = b;
              state = kOption;
            } else if (b == kSb) {
              sub.clear();
              state = kSubnegotiation;
            }
            break;
          case kOption: {
            state = kData;
            {
              std::lock_guard<std::mutex> lock(mutex_);
              option_commands_.push_back({verb, b});
            }
            // The command is already recorded, so a script that never negotiates still reports
            // what the client sent. WONT and DONT get no reply.
            if (!script_.negotiates || verb == kWont || verb == kDont) break;
            const bool refused = (b == kBinary && script_.refuse_binary) ||
                                 (b == kComPort && script_.refuse_com_port);
            if (verb == kWill) {
              // The COM port option is accepted only when the client offers it with WILL: 255 251
              // 44 gets 255 253 44, or 255 254 44 if the script refuses. A client's DO 44 gets
              // WONT.
              const bool known = b == kBinary || b == kSga || b == kComPort;
              send_raw(fd, {kIac, known && !refused ? kDo : kDont, b});
            } else {
              const bool known = b == kBinary || b == kSga;
              send_raw(fd, {kIac, known && !refused ? kWill : kWont, b});
            }
            break;
          }
          case kSubnegotiation:
            if (b == kIac) {
              state = kSubIac;
            } else {
              sub.push_back(b);
            }
            break;
          case kSubIac:
            if (b == kIac) {
              sub.push_back(b);
              state = kSubnegotiation;
              break;
            }
            state = kData;
            // Needs the option, a command number and at least one value byte. A byte other than SE
            // after IAC also ends the subnegotiation, and what was gathered is ignored.
            if (b != kSe || sub.size() < 3 || sub[0] != kComPort) break;
            uint32_t value = 0;
            // The value is big-endian: 0 0 4 176 gives 4 * 256 + 176 = 1200.
            for (size_t k = 2; k < sub.size(); ++k) value = (value << 8) | sub[k];
            {
              std::lock_guard<std::mutex> lock(mutex_);
              commands_.push_back({sub[1], value});
            }
            if (!script_.negotiates || !script_.answers_settings) break;
            if (sub[1] == 1 && script_.baud_answer >= 0) {
              value = static_cast<uint32_t>(script_.baud_answer);
            }
            // An answer carries the command's number plus 100, so 1 is answered as 101 and 12 as
            // 112.
            Bytes answer = {kIac, kSb, kComPort, static_cast<uint8_t>(sub[1] + 100)};
            // Writes the value back in as many bytes as it came in, highest first: four bytes use
            // shifts of 24, 16, 8 and 0. A 255 among them is doubled.
            for (size_t k = sub.size() - 2; k > 0; --k) {
              const uint8_t v = static_cast<uint8_t>(value >> (8 * (k - 1)));
              answer.push_back(v);
              if (v == kIac) answer.push_back(kIac);
            }
            answer.insert(answer.end(), {kIac, kSe});
            // The sleep holds up the only serving thread, so whatever the client sends meanwhile
            // waits in the socket and is read after the answer.
            if (sub[1] == 12 && script_.purge_answer_delay_ms > 0) {
              usleep(static_cast<useconds_t>(script_.purge_answer_delay_ms) * 1000);
            }
            send_raw(fd, answer);
            if (sub[1] == 12) {
              std::lock_guard<std::mutex> lock(mutex_);
              purge_answered_ = true;
              // Taken after the send, on the thread that also stamps each read, so the next read
              // cannot be dated earlier than this.
              purge_answered_at_ = std::chrono::steady_clock::now();
            }
            break;
        }
      }
      if (reset) break;
    }
  }
  if (reset && !closing_) {
    // A reset, not an orderly end: the connection is dropped with its data unread.
    const linger abort_now = {1, 0};
    // Lingering switched on with a time of 0 makes the close below send a reset.
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
  }
  close(fd);
}

UnansweredPort::UnansweredPort() {
  // With a queue of length 0 the kernel holds one connection; once it is full, new ones get no
  // answer to their first segment.
  listen_fd_ = listen_on_loopback(0, &port_);
  if (listen_fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  // Non-blocking sockets, so connect returns at once even when the handshake cannot finish; its
  // result is ignored because only the filled queue matters.
  for (int i = 0; i < 2; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    (void)connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    fillers_.push_back(fd);
  }
  usleep(100 * 1000);  // the fillers' handshakes settle
  ok_ = true;
}

UnansweredPort::~UnansweredPort() {
  for (int fd : fillers_) close(fd);
  if (listen_fd_ >= 0) close(listen_fd_);
}

// Returns 0 if no port could be bound.
uint16_t unused_port() {
  uint16_t port = 0;
  const int fd = listen_on_loopback(1, &port);
  if (fd >= 0) close(fd);
  return port;
}

}  // namespace network_test
