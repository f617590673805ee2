// The fake serial line and its devices.
#include "support/fake_serial_device.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace pdvkit_test {

namespace platform = pdvkit::platform;

namespace {
// The line that open_device hands devices out from. The constructor of FakeLine stores itself here
// and the destructor clears it, so one line at a time can be opened; atomic, since an open may
// come from another thread than the test's.
std::atomic<FakeLine *> g_line{nullptr};
}  // namespace

class FakeSerialDevice final : public platform::SerialDevice {
 public:
  explicit FakeSerialDevice(FakeLine *line) : line_(line) {}

  ~FakeSerialDevice() override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    // Balances the increment in open_device, so the count is of devices not yet deleted.
    --line_->open_devices_;
  }

  bool get_state(pdvkit::LineSettings &settings) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    if (line_->fail_get_state_) return false;
    settings = line_->state_;
    return true;
  }

  bool set_state(const pdvkit::LineSettings &settings) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    // A refused call changes neither state_ nor the history, so set_states_ holds accepted
    // settings only.
    if (line_->fail_set_state_) return false;
    line_->state_ = settings;
    line_->set_states_.push_back(settings);
    return true;
  }

  bool set_event_mask(uint32_t mask) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->event_mask_ = mask;
    line_->changed_.notify_all();
    return true;
  }

  bool set_timeouts(const platform::CommTimeouts &timeouts) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->timeouts_ = timeouts;
    return true;
  }

  bool set_queue_sizes(uint32_t input, uint32_t output) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->input_queue_ = input;
    line_->output_queue_ = output;
    return true;
  }

  // Takes what is queued and does not wait; an empty queue is a success with a count of 0. With
  // chunks of 3 and 5 bytes and a capacity of 4, a call takes 3 and then 1, leaving 4 in the
  // second chunk. With chunked_ set it stops after the first 3.
  bool read(uint8_t *buffer, uint32_t capacity, uint32_t *count) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    *count = 0;
    // A silently gone line goes on succeeding here, so the reader cannot learn of the loss from a
    // failed read.
    if (line_->gone_locked() && !line_->silently_gone_) return false;
    uint32_t n = 0;
    while (n < capacity && !line_->input_.empty()) {
      std::vector<uint8_t> &chunk = line_->input_.front();
      const size_t take = std::min<size_t>(capacity - n, chunk.size());
      std::copy(chunk.begin(), chunk.begin() + static_cast<long>(take), buffer + n);
      chunk.erase(chunk.begin(), chunk.begin() + static_cast<long>(take));
      n += static_cast<uint32_t>(take);
      line_->input_bytes_ -= take;
      if (!chunk.empty()) break;
      line_->input_.pop_front();
      if (line_->chunked_) break;
    }
    *count = n;
    // Bytes read from a silently gone line take back the mark that write, output_queued or
    // confirm_present may have set.
    if (n > 0 && line_->silently_gone_) line_->vanished_ = false;
    // The device goes at the reader's next look, after what it read here is in the ring buffer.
    if (line_->input_bytes_ == 0 && line_->vanish_when_read_out_ && n > 0) {
      // Only a mark: wait_before_read turns it into vanished_. Since n must be above 0, an empty
      // read does not set it, and a line armed before its input arrives stays until that input is
      // read.
      line_->read_out_ = true;
      line_->changed_.notify_all();
    }
    return true;
  }

  bool write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    *written = 0;
    // Recorded before the failure checks, so write_calls_ and write_times_ include refused writes,
    // while written_ holds accepted bytes only.
    line_->write_calls_.push_back(length);
    const FakeLine::Clock::time_point now = FakeLine::Clock::now();
    line_->write_times_.push_back(now);
    if (line_->silently_gone_) line_->vanished_ = true;
    if (line_->fail_writes_ || line_->gone_locked()) return false;
    uint32_t n = length;
    // Each limit serves one write that gets this far. With limits of {3}, a write of 10 bytes
    // succeeds with a count of 3, and the next one is taken whole.
    if (!line_->write_limits_.empty()) {
      n = std::min(n, line_->write_limits_.front());
      line_->write_limits_.pop_front();
    }
    line_->written_.insert(line_->written_.end(), buffer, buffer + n);
    *written = n;
    // Each byte leaves a byte time after the one before it, and not before the hold is over.
    FakeLine::Clock::time_point leave = now;
    if (!line_->output_leaves_.empty() && line_->output_leaves_.back() > leave) {
      leave = line_->output_leaves_.back();
    }
    // A byte that never leaves also holds back those written after it, until a purge of the output
    // clears the queue.
    const bool never =
        line_->output_hold_ == FakeLine::kNever || leave == FakeLine::Clock::time_point::max();
    // With a byte time of 1 ms, a hold of 10 ms and nothing queued, three bytes leave 10, 11 and
    // 12 ms from now: the hold moves only the first, and the others follow it.
    for (uint32_t i = 0; i < n; ++i) {
      leave += line_->output_byte_time_;
      if (!never && leave < now + line_->output_hold_) leave = now + line_->output_hold_;
      line_->output_leaves_.push_back(never ? FakeLine::Clock::time_point::max() : leave);
    }
    // Queued under the same lock as the write, so no reader sees the answer before the write is
    // recorded. A failed write returns earlier and leaves the answer for the next.
    for (const std::vector<uint8_t> &chunk : line_->next_write_answer_) {
      line_->add_input_locked(chunk);
    }
    line_->next_write_answer_.clear();
    return true;
  }

  bool wait_comm_event(uint32_t *events) override {
    std::unique_lock<std::mutex> hold(line_->mutex_);
    ++line_->wait_comm_event_calls_;
    *events = 0;
    if (line_->silently_gone_) {
      // At once, with an event only for what is still queued.
      if (!line_->input_.empty()) *events = platform::kEvRxChar;
      return true;
    }
    if (line_->fail_wait_comm_event_ || line_->gone_locked()) return false;
    // The wait releases the mutex, which lets inject, wake_reader and the setters in. A wake that
    // came before the wait is still seen, because woken_ stays set until it is consumed.
    line_->changed_.wait(hold, [this] {
      return woken_ || line_->fail_wait_comm_event_ || !line_->input_.empty() ||
             line_->gone_locked() || line_->silently_gone_;
    });
    // Checked first, so a wake ends the call with false even when input is queued; that input
    // stays for a later read.
    if (woken_) {
      woken_ = false;
      return false;
    }
    if (line_->silently_gone_) return true;  // at once, with no event
    // With no input, it was a scripted failure or the loss of the device that ended the wait.
    if (line_->input_.empty()) return false;
    *events = platform::kEvRxChar;
    return true;
  }

  bool purge(uint32_t flags) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->purges_.push_back(flags);
    if ((flags & platform::kPurgeRxClear) != 0) {
      line_->input_.clear();
      line_->input_bytes_ = 0;
    }
    if ((flags & platform::kPurgeTxClear) != 0) {
      // Counted before the queue is cleared, so only bytes that had not yet left are added as
      // dropped.
      const size_t held = line_->queued_output_locked(FakeLine::Clock::now());
      line_->dropped_output_ += held;
      line_->output_leaves_.clear();
    }
    return true;
  }

  bool output_queued(uint32_t *count) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    *count = 0;
    if (line_->silently_gone_) line_->vanished_ = true;
    if (line_->gone_locked()) return false;
    *count = line_->queued_output_locked(FakeLine::Clock::now());
    return true;
  }

  bool has_vanished() override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    // Only reports; unlike confirm_present, it does not turn a silent loss into a marked one.
    return line_->gone_locked();
  }

  bool confirm_present() override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    ++line_->confirm_present_calls_;
    if (line_->silently_gone_) line_->vanished_ = true;
    return !line_->gone_locked();
  }

  bool escape(uint32_t code) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    // Recorded before the refusal, so the history shows refused codes too.
    line_->escapes_.push_back(code);
    if (code == line_->refused_escape_) return false;
    return true;
  }

  bool get_modem_status(uint32_t *status) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    if (line_->fail_modem_status_) return false;
    *status = line_->modem_status_;
    return true;
  }

  void wait_before_read() override {
    std::unique_lock<std::mutex> hold(line_->mutex_);
    ++line_->wait_before_read_calls_;
    // A device gone silently reads empty for ever: the reader keeps looking, as the Windows
    // read loop's poll does.
    if (line_->silently_gone_) {
      // Returns after 5 ms or at a wake, whichever is first, so a closing port need not sit out
      // the pause.
      line_->changed_.wait_for(hold, std::chrono::milliseconds(5), [this] { return woken_; });
      woken_ = false;
      return;
    }
    // A gone device wakes the reader once, then the reader sleeps until it is woken.
    line_->changed_.wait(hold, [this] {
      return woken_ || line_->vanish_pending_ || line_->read_out_ || line_->silently_gone_ ||
             (!line_->input_.empty() && !line_->gone_locked());
    });
    woken_ = false;
    line_->vanish_pending_ = false;
    if (line_->read_out_) {
      line_->read_out_ = false;
      line_->vanished_ = true;
    }
  }

  void wake_reader() override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    // Set under the mutex, so a wake cannot slip between a reader's check and its sleep. The
    // notification reaches every device on the line, but each one looks at its own woken_.
    woken_ = true;
    line_->changed_.notify_all();
  }

  void wake_caller() override {
    caller_wake_.store(true);
    wake_reader();
  }
  bool take_caller_wake() override { return caller_wake_.exchange(false); }

 private:
  FakeLine *const line_;
  // Under the line's mutex. Each device has its own, so that closing one port of several on the
  // line wakes that port's reader and no other.
  bool woken_ = false;
  std::atomic<bool> caller_wake_{false};
};

// The port number is ignored: all ports opened share this one line's queues, settings and records.
platform::SerialDevice *FakeLine::open_device(uint8_t /*port*/) {
  FakeLine *line = g_line.load();
  if (line == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> hold(line->mutex_);
    // Counts attempts, refused ones included.
    ++line->opens_;
    if (line->refuse_open_) return nullptr;
    ++line->open_devices_;
  }
  return new (std::nothrow) FakeSerialDevice(line);
}

FakeLine::FakeLine() {
  state_.length = sizeof state_;
  state_.baud_rate = 9600;
  state_.byte_size = 8;
  state_.flags = pdvkit::line_flags::kBinary;
  state_.xon_char = 0x11;
  state_.xoff_char = 0x13;
  // Published after state_ is filled in, so a device opened at once finds complete settings.
  g_line.store(this);
  platform::set_device_opener_for_testing(open_device);
}

FakeLine::~FakeLine() {
  // The opener goes before the pointer, the reverse of the constructor's order.
  platform::set_device_opener_for_testing(nullptr);
  g_line.store(nullptr);
}

// The notification makes sleeping readers check again; without it, fail_wait_comm_event could not
// end a wait already under way.
#define PDVKIT_FAKE_SETTER(name, field, type) \
  void FakeLine::name(type value) {           \
    std::lock_guard<std::mutex> hold(mutex_); \
    (field) = value;                          \
    changed_.notify_all();                    \
  }

PDVKIT_FAKE_SETTER(refuse_open, refuse_open_, bool)
PDVKIT_FAKE_SETTER(fail_writes, fail_writes_, bool)
PDVKIT_FAKE_SETTER(fail_get_state, fail_get_state_, bool)
PDVKIT_FAKE_SETTER(fail_set_state, fail_set_state_, bool)
PDVKIT_FAKE_SETTER(fail_modem_status, fail_modem_status_, bool)
PDVKIT_FAKE_SETTER(refuse_escape, refused_escape_, uint32_t)
PDVKIT_FAKE_SETTER(set_modem_status, modem_status_, uint32_t)
PDVKIT_FAKE_SETTER(set_initial_state, state_, const pdvkit::LineSettings &)
PDVKIT_FAKE_SETTER(fail_wait_comm_event, fail_wait_comm_event_, bool)
#undef PDVKIT_FAKE_SETTER

void FakeLine::limit_writes(std::vector<uint32_t> counts) {
  std::lock_guard<std::mutex> hold(mutex_);
  write_limits_.assign(counts.begin(), counts.end());
}

// The caller holds mutex_. Empty chunks are dropped because the waits take a non-empty input_ to
// mean there are bytes to read. input_bytes_ must stay the sum of the chunk sizes.
void FakeLine::add_input_locked(const std::vector<uint8_t> &bytes) {
  if (bytes.empty()) return;
  input_.push_back(bytes);
  input_bytes_ += bytes.size();
  changed_.notify_all();
}

// The caller holds mutex_. Bytes that have left stay in output_leaves_ and are merely not counted:
// with leave times of 10, 11 and 12 ms, the count at 11 ms is 1.
uint32_t FakeLine::queued_output_locked(Clock::time_point now) const {
  uint32_t held = 0;
  for (const Clock::time_point &leave : output_leaves_) {
    if (leave > now) ++held;
  }
  return held;
}

void FakeLine::inject(const std::vector<uint8_t> &bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  add_input_locked(bytes);
}

void FakeLine::chunked_reads(bool chunked) {
  std::lock_guard<std::mutex> hold(mutex_);
  chunked_ = chunked;
}

void FakeLine::answer_next_write(std::vector<std::vector<uint8_t>> chunks) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Replaces an answer not yet used; each inner vector becomes a chunk of its own.
  next_write_answer_ = std::move(chunks);
}

void FakeLine::vanish() {
  std::lock_guard<std::mutex> hold(mutex_);
  vanished_ = true;
  // Lets a sleeping reader return once to find the loss; vanished_ is what lasts.
  vanish_pending_ = true;
  changed_.notify_all();
}

void FakeLine::vanish_silently() {
  std::lock_guard<std::mutex> hold(mutex_);
  // vanished_ is left alone here: a write, output_queued or confirm_present sets it later, as the
  // call that discovers the loss.
  silently_gone_ = true;
  changed_.notify_all();  // a reader waiting for input looks again, and reads nothing
}

void FakeLine::vanish_when_read_out(bool vanish) {
  std::lock_guard<std::mutex> hold(mutex_);
  vanish_when_read_out_ = vanish;
}

void FakeLine::pace_output(std::chrono::microseconds byte_time, std::chrono::milliseconds hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Applies to later writes only, as leave times are fixed when bytes are written.
  output_byte_time_ = byte_time;
  output_hold_ = hold;
}

// Returns a copy made under the lock, so a test can examine it while devices go on working.
#define PDVKIT_FAKE_GETTER(name, field, type) \
  type FakeLine::name() {                     \
    std::lock_guard<std::mutex> hold(mutex_); \
    return field;                             \
  }

PDVKIT_FAKE_GETTER(written, written_, std::vector<uint8_t>)
PDVKIT_FAKE_GETTER(write_calls, write_calls_, std::vector<uint32_t>)
PDVKIT_FAKE_GETTER(escapes, escapes_, std::vector<uint32_t>)
PDVKIT_FAKE_GETTER(set_states, set_states_, std::vector<pdvkit::LineSettings>)
PDVKIT_FAKE_GETTER(event_mask, event_mask_, uint32_t)
PDVKIT_FAKE_GETTER(timeouts, timeouts_, platform::CommTimeouts)
PDVKIT_FAKE_GETTER(input_queue, input_queue_, uint32_t)
PDVKIT_FAKE_GETTER(output_queue, output_queue_, uint32_t)
PDVKIT_FAKE_GETTER(purges, purges_, std::vector<uint32_t>)
PDVKIT_FAKE_GETTER(opens, opens_, int)
PDVKIT_FAKE_GETTER(open_devices, open_devices_, int)
PDVKIT_FAKE_GETTER(wait_comm_event_calls, wait_comm_event_calls_, uint64_t)
PDVKIT_FAKE_GETTER(wait_before_read_calls, wait_before_read_calls_, uint64_t)
PDVKIT_FAKE_GETTER(confirm_present_calls, confirm_present_calls_, uint64_t)
PDVKIT_FAKE_GETTER(pending_input, input_bytes_, size_t)
PDVKIT_FAKE_GETTER(dropped_output, dropped_output_, size_t)
PDVKIT_FAKE_GETTER(write_times, write_times_, std::vector<std::chrono::steady_clock::time_point>)
#undef PDVKIT_FAKE_GETTER

}  // namespace pdvkit_test
