// A device server of the tests' own on 127.0.0.1: a raw port or an RFC 2217 port whose every
// answer the test scripts, with the PIN pad's side of the protocol behind it. It parses the
// client's Telnet with code of its own, so that it shares nothing with the library's codec.
#ifndef PDVKIT_TESTS_NETWORK_SCRIPTED_SERVER_H_
#define PDVKIT_TESTS_NETWORK_SCRIPTED_SERVER_H_

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace network_test {

using Bytes = std::vector<uint8_t>;

struct ServerScript {
  bool telnet = true;              // false: a raw port
  bool negotiates = true;          // false: the negotiation is never answered
  bool refuse_binary = false;      // DONT/WONT TRANSMIT-BINARY
  bool refuse_com_port = false;    // DONT COM-PORT-OPTION
  Bytes first_bytes;               // sent as each connection is accepted (Telnet as it stands)
  bool close_after_first = false;  // then the connection is closed (a port in use)
  bool answers_settings = true;
  int64_t baud_answer = -1;   // the baud rate the server answers; -1: the one asked for
  std::string answer = "OK";  // the pad's answer to every command, in the command's framing
  // The first connection's first answer stops halfway and the connection is reset.
  bool reset_mid_answer = false;
  // Each connection ends in an orderly close once its first answer is sent.
  bool close_after_answer = false;
  // The answer to PURGE-DATA waits this long.
  int purge_answer_delay_ms = 0;
};

// One COM port command the client sent: its number and value.
struct ComCommand {
  uint8_t command;
  uint32_t value;
};

class ScriptedServer {
 public:
  explicit ScriptedServer(ServerScript script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer &) = delete;
  ScriptedServer &operator=(const ScriptedServer &) = delete;

  uint16_t port() const { return port_; }
  // "rfc2217://127.0.0.1:PORT" or "tcp://127.0.0.1:PORT", as the script's mode has it.
  std::string url() const;

  // What the clients sent, over every connection.
  std::vector<ComCommand> commands() const;
  std::vector<Bytes> option_commands() const;  // {verb, option} of each
  std::vector<Bytes> packets() const;          // the line's packets, unescaped
  // For each packet, whether the server had answered a purge before its first byte came.
  std::vector<bool> packets_after_purge_answer() const;
  int connections() const { return connections_.load(); }

 private:
  void serve();
  void serve_connection(int fd, int number);
  void handle_line_byte(int fd, uint8_t byte, int number, bool *reset);
  void send_line(int fd, const Bytes &bytes);
  void send_raw(int fd, const Bytes &bytes);

  ServerScript script_;
  int listen_fd_ = -1;
  int stop_read_ = -1;
  int stop_write_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<int> connections_{0};

  mutable std::mutex mutex_;
  std::vector<ComCommand> commands_;
  std::vector<Bytes> option_commands_;
  std::vector<Bytes> packets_;
  std::vector<bool> after_purge_answer_;
  // The serving thread's: when the bytes being handled arrived, and when a purge was last
  // answered since the last packet began.
  std::chrono::steady_clock::time_point received_at_;
  std::chrono::steady_clock::time_point purge_answered_at_;
  bool purge_answered_ = false;
  // The serving thread's: the packet being received.
  Bytes frame_;
  bool answered_once_ = false;
  bool closing_ = false;  // the connection ends in an orderly close
};

// A listening port on 127.0.0.1 whose queue is full, so that a connection to it is never
// answered: the connect times out.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  uint16_t port() const { return port_; }
  bool ok() const { return ok_; }

 private:
  int listen_fd_ = -1;
  std::vector<int> fillers_;
  uint16_t port_ = 0;
  bool ok_ = false;
};

// A port on 127.0.0.1 where nothing listens (bound once, then let go).
uint16_t unused_port();

}  // namespace network_test

#endif  // PDVKIT_TESTS_NETWORK_SCRIPTED_SERVER_H_
