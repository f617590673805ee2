// The virtual PIN pad: serves the pad's side of the packet protocol on the master side of a
// pseudo-terminal.
#include "virtual_pinpad.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace pdvkit_sim {
namespace {

using Clock = std::chrono::steady_clock;

// 1200 baud, 10 bits a character (start, 7 data, parity, stop).
constexpr std::chrono::microseconds kCharacterTime{8333};
// A host packet that stalls this long is dropped, as the host drops the pad's.
constexpr std::chrono::milliseconds kInterByteLimit{500};
// Longest packet the pad keeps: 509 characters of command and 3 of framing.
constexpr size_t kMaxPacket = 512;

// Setting the descriptor to -1 makes a second call do nothing, so the destructor can close members
// that the constructor never opened or has already closed.
void CloseFd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// XOR of the bytes given. Callers leave out the start character and include the end character: for
// 'A1' and ETX, 41 ^ 31 ^ 03 = 73.
uint8_t CheckCharacter(const uint8_t *data, size_t length) {
  uint8_t check = 0;
  for (size_t i = 0; i < length; ++i) check ^= data[i];
  return check;
}

std::vector<uint8_t> MakePacket(const std::string &text, bool stx_framing) {
  std::vector<uint8_t> packet;
  packet.reserve(text.size() + 3);
  packet.push_back(stx_framing ? kSTX : kSI);
  packet.insert(packet.end(), text.begin(), text.end());
  packet.push_back(stx_framing ? kETX : kSO);
  // The check is worked out after the end character is in place, because it covers that character;
  // + 1 skips the start.
  packet.push_back(CheckCharacter(packet.data() + 1, packet.size() - 1));
  return packet;
}

// Each failing step stores its message, closes what was opened and returns before master_fd_ is
// set.
VirtualPinPad::VirtualPinPad(PadOptions options) : options_(options) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    error_ = std::string("posix_openpt: ") + std::strerror(errno);
    return;
  }
  char name[128];
  // The terminal side has to be unlocked before it can be opened by name below.
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    // The message is built before close, which may change errno.
    error_ = std::string("pseudo-terminal set-up: ") + std::strerror(errno);
    close(master);
    return;
  }
  // Holding the terminal side open keeps the line up while the host closes and reopens it (a
  // pty whose last terminal-side descriptor closes hangs up and reads fail with EIO).
  slave_fd_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_fd_ < 0) {
    error_ = std::string("open ") + name + ": " + std::strerror(errno);
    close(master);
    return;
  }
  termios raw;
  // Raw mode stops the terminal from echoing the pad's bytes back as if the host had sent them,
  // and from translating or acting on control characters.
  if (tcgetattr(slave_fd_, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(slave_fd_, TCSANOW, &raw);
  }
  int wake[2];
  // The read end must not block, because Stop drains it until a read finds nothing.
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    close(master);
    CloseFd(slave_fd_);
    return;
  }
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  // With a non-blocking master a full queue shows up as EAGAIN, and Write then waits in a poll
  // that has a time limit.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  device_path_ = name;
  master_fd_ = master;
}

// The serving thread uses these descriptors, so it has to be joined before they are closed.
VirtualPinPad::~VirtualPinPad() {
  Stop();
  CloseFd(master_fd_);
  CloseFd(slave_fd_);
  CloseFd(wake_read_);
  CloseFd(wake_write_);
}

void VirtualPinPad::SetScript(const std::string &prefix, Script script) {
  std::lock_guard<std::mutex> hold(scripts_mutex_);
  scripts_[prefix] = std::move(script);
  // The new generation makes HandlePacket start a fresh exchange at the next packet, even when the
  // same prefix matches. An answer already pending goes on from the copy in current_.
  ++script_generation_;
}

void VirtualPinPad::SetDefaultScript(Script script) {
  std::lock_guard<std::mutex> hold(scripts_mutex_);
  default_script_ = std::move(script);
  ++script_generation_;
}

void VirtualPinPad::SetObserver(std::function<void(const LineEvent &)> observer) {
  std::lock_guard<std::mutex> hold(events_mutex_);
  observer_ = std::move(observer);
}

bool VirtualPinPad::Start() {
  // A call while the pad is already running starts no second thread and reports success.
  if (!ok() || running_) return ok();
  // Cleared before the thread starts, since Serve would otherwise return at once after an earlier
  // Stop.
  stopping_ = false;
  running_ = true;
  thread_ = std::thread(&VirtualPinPad::Serve, this);
  return true;
}

void VirtualPinPad::Stop() {
  // running_ stays true even when Serve has ended by itself after a failed poll, so the thread is
  // still joined here.
  if (!running_) return;
  stopping_ = true;  // also ends a paced write early
  const char wake = 1;
  ssize_t ignored = write(wake_write_, &wake, 1);
  (void)ignored;
  thread_.join();
  running_ = false;
  char drain[16];
  // ReadHost only polls the wake pipe and never reads it, so the byte is still there. Left in
  // place, it would stop the next Start straight away.
  while (read(wake_read_, drain, sizeof drain) > 0) {
  }
}

void VirtualPinPad::Serve() {
  while (!stopping_) {
    if (!ReadHost(-1)) break;
    while (!inbox_.empty() && !stopping_) {
      InboxByte next = inbox_.front();
      // The byte is copied and removed before it is handled, because handling it can lead to
      // Transmit, whose gap case calls ReadHost and appends to inbox_.
      inbox_.pop_front();
      HandleByte(next.byte, next.when);
    }
  }
}

// Only records and queues bytes; Serve acts on them later, which lets Transmit call this in the
// middle of an answer. False means the thread is to end, and a timeout returns true.
bool VirtualPinPad::ReadHost(int timeout_ms) {
  pollfd fds[2] = {{master_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
  int ready = poll(fds, 2, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) return true;
    stopping_ = true;
    return false;
  }
  // The wake pipe is looked at before the line, so a host that keeps sending cannot hold off Stop.
  if (fds[1].revents != 0) {
    stopping_ = true;
    return false;
  }
  if ((fds[0].revents & POLLIN) != 0) {
    uint8_t buffer[512];
    ssize_t n = read(master_fd_, buffer, sizeof buffer);
    // All bytes of one read share this time, so pauses between them are not seen.
    Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) {
      Record(buffer[i], true, now);
      inbox_.push_back({buffer[i], now});
    }
  } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
    // No terminal side is open (cannot happen while slave_fd_ is held); do not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void VirtualPinPad::HandleByte(uint8_t byte, Clock::time_point when) {
  // The limit is tested only when another byte arrives. That late byte is then handled as one
  // outside a packet, so a start character begins a new packet.
  if (in_frame_ && when - last_frame_byte_ > kInterByteLimit) in_frame_ = false;
  if (in_frame_) {
    last_frame_byte_ = when;
    frame_.push_back(byte);
    // The byte after the end character is taken as the check whatever its value, so this comes
    // before the test for an end character, which it may equal.
    if (awaiting_check_) {
      in_frame_ = false;
      HandlePacket();
      return;
    }
    // The start character decides which end character counts; the other framing's end is plain
    // text here.
    const uint8_t end = frame_[0] == kSTX ? kETX : kSO;
    if (byte == end) {
      // The end character is tested first, so the length limit drops only a packet that has
      // reached 513 bytes without one.
      awaiting_check_ = true;
    } else if (frame_.size() > kMaxPacket) {
      in_frame_ = false;  // too long for any command: drop it and wait for a start character
    }
    return;
  }
  if (byte == kSTX || byte == kSI) {
    in_frame_ = true;
    awaiting_check_ = false;
    frame_.assign(1, byte);
    last_frame_byte_ = when;
    return;
  }
  // With no answer pending, ACK, NAK and stray bytes from the host are ignored.
  if (!answer_pending_) return;
  if (byte == kACK) {
    answer_pending_ = false;
    transmission_index_ = 0;
  } else if (byte == kNAK) {
    // Each NAK brings the next transmission of the script, with no limit on how many the host may
    // ask for.
    Transmit();
  }
}

// The longest matching prefix wins: with scripts for A and A1, command A12 takes A1 and the key is
// "=A1". The caller must hold scripts_mutex_, and the reference is good only while it does.
const Script &VirtualPinPad::ScriptFor(const std::string &command, std::string *key) const {
  const Script *best = &default_script_;
  size_t best_length = 0;
  key->clear();
  for (const auto &entry : scripts_) {
    const std::string &prefix = entry.first;
    // An empty prefix matches every command, and >= lets it beat the default script. Its key "="
    // also differs from the default's empty key.
    if (prefix.size() >= best_length && command.compare(0, prefix.size(), prefix) == 0) {
      best = &entry.second;
      best_length = prefix.size();
      *key = "=" + prefix;
    }
  }
  return *best;
}

void VirtualPinPad::HandlePacket() {
  // frame_: start, text, end, check.
  const size_t text_length = frame_.size() - 3;
  if (CheckCharacter(frame_.data() + 1, text_length + 1) != frame_.back()) {
    // A packet with a wrong check leaves the exchange as it was: neither the reaction count nor a
    // pending answer changes.
    Write({kNAK});
    return;
  }
  const std::string command(frame_.begin() + 1, frame_.begin() + 1 + text_length);
  std::string key;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> hold(scripts_mutex_);
    const Script &script = ScriptFor(command, &key);
    // A copy, so that later retransmissions can use it without the lock and are not changed by
    // SetScript halfway through an exchange.
    current_ = script;
    // Read under the same lock as the script, so the two belong together.
    generation = script_generation_;
  }
  // A packet for another command, or under new scripts, starts a new exchange; an answer still
  // pending is forgotten.
  if (key != exchange_key_ || answer_pending_ || generation != exchange_generation_) {
    reaction_index_ = 0;
  }
  exchange_generation_ = generation;
  exchange_key_ = key;
  answer_pending_ = false;

  Reaction reaction;
  if (!current_.reactions.empty()) {
    // Past the end of the list the last reaction repeats. With NAK, NAK, ACK, the third copy of a
    // packet is ACKed.
    reaction = current_.reactions[std::min(reaction_index_, current_.reactions.size() - 1)];
  }
  ++reaction_index_;
  switch (reaction.kind) {
    case Reaction::kAck:
      Write({kACK});
      // An ACK ends the count, so the next packet meets the first reaction again.
      reaction_index_ = 0;
      if (current_.answers) {
        answer_pending_ = true;
        // The answer goes out in the framing the host used for its command.
        answer_stx_ = frame_[0] == kSTX;
        transmission_index_ = 0;
        Transmit();
      }
      break;
    case Reaction::kNak:
      Write({kNAK});
      break;
    case Reaction::kSilence:
      break;
    case Reaction::kStray:
      Write({reaction.stray});
      break;
  }
}

void VirtualPinPad::Transmit() {
  Transmission transmission;
  if (!current_.transmissions.empty()) {
    transmission =
        current_.transmissions[std::min(transmission_index_, current_.transmissions.size() - 1)];
  }
  // Advanced before sending, so a NAK that follows gets the next entry. With a bad check and then
  // a good one, the first NAK brings the good answer, and later NAKs repeat it.
  ++transmission_index_;
  std::vector<uint8_t> packet = MakePacket(current_.answer, answer_stx_);
  switch (transmission.kind) {
    case Transmission::kGood:
      Write(packet);
      break;
    case Transmission::kBadCheck:
      // Flipping one bit of the right check always gives a wrong one.
      packet.back() ^= 0x01;
      Write(packet);
      break;
    case Transmission::kOtherFraming:
      // The packet is built anew rather than having its ends swapped, because the check covers the
      // end character.
      Write(MakePacket(current_.answer, !answer_stx_));
      break;
    case Transmission::kGap: {
      // At least the start and one more byte go out first. The shortest packet has 3 bytes, so
      // something is always left for after the pause; the 5 bytes of answer 'A1' split into 2 and
      // 3.
      const size_t half = std::max<size_t>(2, packet.size() / 2);
      Write(std::vector<uint8_t>(packet.begin(), packet.begin() + half));
      // A host that gives up on the stalled packet NAKs it; the pad then abandons the rest and
      // answers the NAK with its next transmission.
      const size_t seen = inbox_.size();
      const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options_.gap_ms);
      while (!stopping_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        // The cast drops the fraction of a millisecond, so one is added: with 1.5 ms left the poll
        // waits 2 ms, not 1.
        ReadHost(static_cast<int>(left.count()) + 1);
      }
      for (size_t i = seen; i < inbox_.size(); ++i) {
        // The NAK stays in inbox_, and Serve passes it to HandleByte after this returns, which
        // sends the next transmission.
        if (inbox_[i].byte == kNAK) return;
      }
      Write(std::vector<uint8_t>(packet.begin() + half, packet.end()));
      break;
    }
    case Transmission::kNoEnd: {
      // A start character and then only X: a no_end_length of 5 sends 6 bytes, with neither end
      // nor check.
      std::vector<uint8_t> bytes(1 + options_.no_end_length, 'X');
      bytes[0] = packet[0];
      Write(bytes);
      break;
    }
    case Transmission::kSilence:
      break;
    case Transmission::kRaw:
      Write(transmission.raw);
      break;
  }
}

void VirtualPinPad::Write(const std::vector<uint8_t> &bytes) {
  Clock::time_point slot = Clock::now();
  size_t done = 0;
  while (done < bytes.size() && !stopping_) {
    // Each slot is counted from the start of the write, not from the last byte sent, so small
    // delays do not add up. The fifth byte is due 4 x 8.333 = 33.3 ms after the first.
    if (options_.paced) std::this_thread::sleep_until(slot);
    const size_t chunk = options_.paced ? 1 : bytes.size() - done;
    ssize_t n = write(master_fd_, bytes.data() + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The host is not reading and the terminal's queue is full: wait a little, never forever,
      // so that Stop can always end the thread.
      pollfd out = {master_fd_, POLLOUT, 0};
      // After a second without room the rest of the packet is dropped.
      if (poll(&out, 1, 1000) <= 0) return;
      continue;
    }
    if (n <= 0) return;
    Clock::time_point now = Clock::now();
    // Only the bytes the terminal took are recorded, so a write cut short leaves no event for
    // bytes that never went out.
    for (ssize_t i = 0; i < n; ++i) Record(bytes[done + static_cast<size_t>(i)], false, now);
    done += static_cast<size_t>(n);
    slot += kCharacterTime;
  }
}

void VirtualPinPad::Record(uint8_t byte, bool from_host, Clock::time_point when) {
  std::lock_guard<std::mutex> hold(events_mutex_);
  events_.push_back({when, from_host, byte});
  // The observer runs on the serving thread with events_mutex_ held. It must not call Events,
  // ClearEvents or another method that takes this lock, or it would deadlock, and a slow one
  // delays the pad.
  if (observer_) observer_(events_.back());
  events_changed_.notify_all();
}

// Returns a copy, so callers such as Received can walk it without holding the lock while the pad
// goes on recording.
std::vector<LineEvent> VirtualPinPad::Events() const {
  std::lock_guard<std::mutex> hold(events_mutex_);
  return events_;
}

std::vector<uint8_t> VirtualPinPad::Received() const {
  std::vector<uint8_t> bytes;
  for (const LineEvent &e : Events()) {
    if (e.from_host) bytes.push_back(e.byte);
  }
  return bytes;
}

std::vector<uint8_t> VirtualPinPad::Sent() const {
  std::vector<uint8_t> bytes;
  for (const LineEvent &e : Events()) {
    if (!e.from_host) bytes.push_back(e.byte);
  }
  return bytes;
}

namespace {

// Splits the host's bytes into packets and the single bytes between them.
void SplitHostBytes(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint8_t>> *packets,
                    std::vector<uint8_t> *singles) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kSTX && bytes[i] != kSI) {
      singles->push_back(bytes[i++]);
      continue;
    }
    const uint8_t end = bytes[i] == kSTX ? kETX : kSO;
    // The search looks for the end character that belongs to this start, as HandleByte does, but
    // knows nothing of pauses or the length limit.
    size_t j = i + 1;
    while (j < bytes.size() && bytes[j] != end) ++j;
    // j + 2 takes in the end and check characters; the minimum covers a packet cut off by the end
    // of the record. In 02 41 03 42 06, the packet is the first four bytes and 06 is a single.
    const size_t stop = std::min(bytes.size(), j + 2);
    packets->emplace_back(bytes.begin() + static_cast<long>(i),
                          bytes.begin() + static_cast<long>(stop));
    i = stop;
  }
}

}  // namespace

std::vector<std::vector<uint8_t>> VirtualPinPad::PacketsReceived() const {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> singles;
  SplitHostBytes(Received(), &packets, &singles);
  return packets;
}

// Counts only bytes between packets, so a check character that happens to equal ACK or NAK is not
// taken for one.
size_t VirtualPinPad::CountReceived(uint8_t byte) const {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> singles;
  SplitHostBytes(Received(), &packets, &singles);
  return static_cast<size_t>(std::count(singles.begin(), singles.end(), byte));
}

void VirtualPinPad::ClearEvents() {
  std::lock_guard<std::mutex> hold(events_mutex_);
  events_.clear();
}

// The count covers all host bytes since the last ClearEvents, including those that came before
// this call. False means the timeout passed first.
bool VirtualPinPad::WaitForReceived(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(events_mutex_);
  return events_changed_.wait_for(hold, timeout, [&] {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(),
                                             [](const LineEvent &e) { return e.from_host; })) >=
           count;
  });
}

// Returns once no event has come for `quiet`, or after `timeout`, without telling which. The
// timeout is tested only between waits, so the call can last up to one `quiet` longer.
void VirtualPinPad::WaitForQuiet(std::chrono::milliseconds quiet,
                                 std::chrono::milliseconds timeout) const {
  const Clock::time_point give_up = Clock::now() + timeout;
  std::unique_lock<std::mutex> hold(events_mutex_);
  while (Clock::now() < give_up) {
    const size_t count = events_.size();
    if (!events_changed_.wait_for(hold, quiet, [&] { return events_.size() != count; })) return;
  }
}

// ---- Command-line set-up
// -------------------------------------------------------------------------

const char kPadOptionsHelp[] =
    "  --reply CMD=TEXT   answer TEXT to commands that begin with CMD (CMD alone: no answer)\n"
    "  --replies FILE     the same, one CMD=TEXT a line ('#' starts a comment)\n"
    "  --nak N            NAK the first N packets of each exchange\n"
    "  --silent N         then ignore the next N packets\n"
    "  --stray BYTE       then send this byte (hex) in place of one ACK\n"
    "  --bad-check N      send the first N answers with a wrong check character\n"
    "  --other-framing    then send one answer in the other framing\n"
    "  --gap              then send one answer with a 700 ms pause inside it\n"
    "  --no-end           then send one answer without an end character\n"
    "  --paced            send at the real 1200-baud speed (8.33 ms a character)\n";

namespace {

// Accepts "--nak 3" and "--nak=3". False means an error only; `taken` tells whether the flag was
// there. The test includes the '=', so "--replies=F" is not mistaken for "--reply".
bool TakeValue(std::vector<std::string> &args, size_t i, const std::string &flag,
               std::string *value, bool *taken, std::string *error) {
  const std::string &arg = args[i];
  if (arg == flag) {
    if (i + 1 >= args.size()) {
      *error = flag + " needs a value";
      return false;
    }
    *value = args[i + 1];
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    *taken = true;
  } else if (arg.compare(0, flag.size() + 1, flag + "=") == 0) {
    *value = arg.substr(flag.size() + 1);
    // `arg` refers to this element, so the value has to be copied out before the erase.
    args.erase(args.begin() + static_cast<long>(i));
    *taken = true;
  }
  return true;
}

bool ParseCount(const std::string &text, unsigned long limit, unsigned long *count) {
  // strtoul would accept spaces and a sign, and turn "-1" into a huge number, so anything but
  // digits is refused first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  *count = std::strtoul(text.c_str(), nullptr, 10);
  // A number too large for the type sets errno to ERANGE. `count` may have been written even when
  // the result is false.
  return errno == 0 && *count <= limit;
}

bool AddReply(const std::string &line, PadConfig *config, std::string *error) {
  Script script;
  std::string command = line;
  // The split is at the first '=', so "A1=B=C" answers B=C to A1.
  const size_t equals = line.find('=');
  if (equals == std::string::npos) {
    script.answers = false;
  } else {
    command = line.substr(0, equals);
    script.answer = line.substr(equals + 1);
  }
  if (command.empty() || command.size() > 509 || script.answer.size() > 254) {
    *error = "bad reply '" + line + "' (CMD=TEXT, CMD of 1 to 509 characters, TEXT up to 254)";
    return false;
  }
  // A later reply for the same command replaces the earlier one.
  config->replies[command] = script;
  return true;
}

}  // namespace

// Removes the pad's own options from args and leaves the others in order for the caller. On an
// error, args and config may already be partly changed.
bool TakePadOptions(std::vector<std::string> &args, PadConfig *config, std::string *error) {
  unsigned long naks = 0, silences = 0, bad_checks = 0;
  bool stray = false, other_framing = false, gap = false, no_end = false;
  uint8_t stray_byte = 0;
  size_t i = 0;
  // i moves on only past an argument that is not the pad's; after an erase the next one already
  // stands at i.
  while (i < args.size()) {
    if (args[i] == "--") break;  // what follows belongs to someone else
    std::string value;
    bool taken = false;
    // A copy, because the erase below would change what a reference shows.
    const std::string arg = args[i];
    if (arg == "--other-framing" || arg == "--gap" || arg == "--no-end" || arg == "--paced") {
      args.erase(args.begin() + static_cast<long>(i));
      other_framing |= arg == "--other-framing";
      gap |= arg == "--gap";
      no_end |= arg == "--no-end";
      config->options.paced |= arg == "--paced";
      continue;
    }
    if (!TakeValue(args, i, "--reply", &value, &taken, error)) return false;
    if (taken) {
      if (!AddReply(value, config, error)) return false;
      continue;
    }
    if (!TakeValue(args, i, "--replies", &value, &taken, error)) return false;
    if (taken) {
      std::ifstream file(value);
      if (!file) {
        *error = "cannot read " + value;
        return false;
      }
      std::string line;
      while (std::getline(file, line)) {
        // Lets a file with CRLF line ends be read without the CR becoming part of the answer.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!AddReply(line, config, error)) return false;
      }
      continue;
    }
    struct {
      const char *flag;
      unsigned long *count;
    } counts[] = {{"--nak", &naks}, {"--silent", &silences}, {"--bad-check", &bad_checks}};
    bool counted = false;
    for (auto &c : counts) {
      if (!TakeValue(args, i, c.flag, &value, &taken, error)) return false;
      if (!taken) continue;
      if (!ParseCount(value, 100, c.count)) {
        *error = std::string(c.flag) + " wants a count from 0 to 100, not '" + value + "'";
        return false;
      }
      counted = true;
      break;
    }
    if (counted) continue;
    if (!TakeValue(args, i, "--stray", &value, &taken, error)) return false;
    if (taken) {
      char *end = nullptr;
      unsigned long byte = std::strtoul(value.c_str(), &end, 16);
      // The whole value has to be hex: "15" and "0x15" both give 0x15, while "15z" is refused
      // because parsing stops at the z.
      if (value.empty() || *end != '\0' || byte > 0xFF) {
        *error = "--stray wants a byte in hex, not '" + value + "'";
        return false;
      }
      stray = true;
      stray_byte = static_cast<uint8_t>(byte);
      continue;
    }
    ++i;
  }
  // The lists are put together after all options are read, so the order on the command line does
  // not matter: "--silent 1 --nak 2" gives NAK, NAK, silence, ACK.
  config->reactions.assign(naks, Reaction::Nak());
  config->reactions.insert(config->reactions.end(), silences, Reaction::Silence());
  if (stray) config->reactions.push_back(Reaction::Stray(stray_byte));
  // HandlePacket repeats the last reaction, so without this ACK a pad told to NAK twice would NAK
  // forever.
  if (!config->reactions.empty()) config->reactions.push_back(Reaction::Ack());
  config->transmissions.assign(bad_checks, Transmission::BadCheck());
  if (other_framing) config->transmissions.push_back(Transmission::OtherFraming());
  if (gap) config->transmissions.push_back(Transmission::Gap());
  if (no_end) config->transmissions.push_back(Transmission::NoEnd());
  // Likewise the last transmission repeats, so a good answer has to close the list for the host's
  // retries to succeed.
  if (!config->transmissions.empty()) config->transmissions.push_back(Transmission::Good());
  return true;
}

void Configure(VirtualPinPad &pad, const PadConfig &config) {
  Script base;
  base.reactions = config.reactions;
  base.transmissions = config.transmissions;
  pad.SetDefaultScript(base);
  for (const auto &reply : config.replies) {
    // Every reply shares the same faults; only the answer and whether there is one come from the
    // reply itself.
    Script script = base;
    script.answers = reply.second.answers;
    script.answer = reply.second.answer;
    pad.SetScript(reply.first, script);
  }
}

// ---- Trace
// ---------------------------------------------------------------------------------------

const char *ControlName(uint8_t byte) {
  // Null for every other byte is also what FormatTrace relies on to tell control characters from
  // the rest.
  switch (byte) {
    case kSTX:
      return "STX";
    case kETX:
      return "ETX";
    case kACK:
      return "ACK";
    case kSO:
      return "SO";
    case kSI:
      return "SI";
    case kNAK:
      return "NAK";
    default:
      return nullptr;
  }
}

namespace {

// Names bytes: printable runs in quotes, control characters by name, the rest in hex.
std::string Describe(const std::vector<uint8_t> &bytes, size_t begin, size_t end) {
  std::string text;
  std::string run;
  auto flush_run = [&] {
    if (run.empty()) return;
    if (!text.empty()) text += ' ';
    text += "'" + run + "'";
    run.clear();
  };
  size_t shown = 0;
  for (size_t i = begin; i < end; ++i, ++shown) {
    // The text stops after 64 bytes, and the count given is that of the whole range, not of the
    // bytes left out.
    if (shown == 64) {
      flush_run();
      text += " ... (" + std::to_string(end - begin) + " bytes)";
      return text;
    }
    const uint8_t b = bytes[i];
    // The apostrophe is shown as 0x27, so a quote mark in the text always opens or closes a run.
    if (b >= 0x20 && b < 0x7F && b != '\'') {
      run += static_cast<char>(b);
      continue;
    }
    flush_run();
    if (!text.empty()) text += ' ';
    char hex[8];
    const char *name = ControlName(b);
    if (name == nullptr) {
      snprintf(hex, sizeof hex, "0x%02X", b);
      name = hex;
    }
    text += name;
  }
  flush_run();
  return text;
}

}  // namespace

std::string FormatTrace(const std::vector<LineEvent> &events, Clock::time_point origin) {
  std::string out;
  size_t i = 0;
  while (i < events.size()) {
    const bool from_host = events[i].from_host;
    std::vector<uint8_t> unit;
    size_t j = i;
    const bool packet = events[i].byte == kSTX || events[i].byte == kSI;
    const uint8_t end = events[i].byte == kSTX ? kETX : kSO;
    bool complete = false;
    // A change of direction ends a unit. The first byte is always taken, so j ends past i and the
    // outer loop moves on.
    for (; j < events.size() && events[j].from_host == from_host; ++j) {
      // A packet that stalls longer than this prints as unfinished, and what comes after starts a
      // new line.
      if (j > i && events[j].when - events[j - 1].when > std::chrono::milliseconds(400)) break;
      // A run of other bytes stops before a control character, which then gets a line of its own:
      // X, Y, ACK prints as 'XY' and then ACK.
      if (!packet && j > i &&
          (events[j].byte == kSTX || events[j].byte == kSI || ControlName(events[j].byte))) {
        break;
      }
      unit.push_back(events[j].byte);
      if (!packet && ControlName(events[j].byte)) {
        ++j;
        break;
      }
      // The test looks one byte back, so the unit closes only once the check that follows the end
      // character is in.
      if (packet && unit.size() >= 3 && unit[unit.size() - 2] == end) {
        complete = true;
        ++j;
        break;
      }
    }
    std::string hex;
    for (size_t k = 0; k < unit.size() && k < 16; ++k) {
      char b[4];
      snprintf(b, sizeof b, "%02X ", unit[k]);
      hex += b;
    }
    if (unit.size() > 16) hex += "...";
    std::string description;
    if (packet && complete) {
      const uint8_t check = unit.back();
      // Skips the start and leaves out the check itself, the same span that MakePacket covers.
      const uint8_t expected = CheckCharacter(unit.data() + 1, unit.size() - 2);
      char lrc[40];
      if (check == expected) {
        snprintf(lrc, sizeof lrc, " LRC=%02X", check);
      } else {
        snprintf(lrc, sizeof lrc, " LRC=%02X (wrong, %02X expected)", check, expected);
      }
      description = Describe(unit, 0, unit.size() - 1) + lrc;
    } else {
      description = Describe(unit, 0, unit.size());
      if (packet) description += "  (no end character)";
    }
    char head[64];
    const double ms = std::chrono::duration<double, std::milli>(events[i].when - origin).count();
    snprintf(head, sizeof head, "%10.3f ms  %s  ", ms, from_host ? "host > pad" : "pad > host");
    char hex_column[64];
    // At most 16 bytes are shown, 48 characters and the dots, which fits the 64. Above 20
    // characters the column grows and the description moves right.
    snprintf(hex_column, sizeof hex_column, "%-20s", hex.c_str());
    out += head;
    out += hex_column;
    out += "  " + description + "\n";
    i = j;
  }
  return out;
}

}  // namespace pdvkit_sim
