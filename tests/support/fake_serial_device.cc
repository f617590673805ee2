// The fake serial line and its devices.
#include "support/fake_serial_device.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace pdvkit_test {

namespace platform = pdvkit::platform;

namespace {
std::atomic<FakeLine *> g_line{nullptr};
}  // namespace

class FakeSerialDevice final : public platform::SerialDevice {
 public:
  explicit FakeSerialDevice(FakeLine *line) : line_(line) {}

  ~FakeSerialDevice() override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    --line_->open_devices_;
  }

  bool GetState(pdvkit::LineSettings &settings) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    if (line_->fail_get_state_) return Fail();
    settings = line_->state_;
    return true;
  }

  bool SetState(const pdvkit::LineSettings &settings) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    if (line_->fail_set_state_) return Fail();
    line_->state_ = settings;
    line_->set_states_.push_back(settings);
    return true;
  }

  bool SetEventMask(uint32_t mask) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->event_mask_ = mask;
    line_->changed_.notify_all();
    return true;
  }

  bool SetTimeouts(const platform::CommTimeouts &timeouts) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->timeouts_ = timeouts;
    return true;
  }

  bool SetQueueSizes(uint32_t input, uint32_t output) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->input_queue_ = input;
    line_->output_queue_ = output;
    return true;
  }

  bool Read(uint8_t *buffer, uint32_t capacity, uint32_t *count) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    uint32_t n = 0;
    while (n < capacity && !line_->input_.empty()) {
      buffer[n++] = line_->input_.front();
      line_->input_.pop_front();
    }
    *count = n;
    return true;
  }

  bool Write(const uint8_t *buffer, uint32_t length, uint32_t *written) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    *written = 0;
    line_->write_calls_.push_back(length);
    if (line_->fail_writes_) return Fail();
    uint32_t n = length;
    if (!line_->write_limits_.empty()) {
      n = std::min(n, line_->write_limits_.front());
      line_->write_limits_.pop_front();
    }
    line_->written_.insert(line_->written_.end(), buffer, buffer + n);
    *written = n;
    return true;
  }

  bool WaitCommEvent(uint32_t *events) override {
    std::unique_lock<std::mutex> hold(line_->mutex_);
    ++line_->wait_comm_event_calls_;
    *events = 0;
    if (line_->fail_wait_comm_event_) return Fail();
    line_->changed_.wait(hold, [this] {
      return line_->woken_ || line_->fail_wait_comm_event_ || !line_->input_.empty();
    });
    if (line_->woken_) {
      line_->woken_ = false;
      return Fail();
    }
    if (line_->input_.empty()) return Fail();
    *events = platform::kEvRxChar;
    return true;
  }

  bool Purge(uint32_t flags) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->purges_.push_back(flags);
    if ((flags & platform::kPurgeRxClear) != 0) line_->input_.clear();
    return true;
  }

  bool Escape(uint32_t code) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->escapes_.push_back(code);
    if (code == line_->refused_escape_) return Fail();
    return true;
  }

  bool GetModemStatus(uint32_t *status) override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    if (line_->fail_modem_status_) return Fail();
    *status = line_->modem_status_;
    return true;
  }

  void WaitForInput() override {
    std::unique_lock<std::mutex> hold(line_->mutex_);
    ++line_->wait_for_input_calls_;
    line_->changed_.wait(hold, [this] { return line_->woken_ || !line_->input_.empty(); });
    line_->woken_ = false;
  }

  void WakeReader() override {
    std::lock_guard<std::mutex> hold(line_->mutex_);
    line_->woken_ = true;
    line_->changed_.notify_all();
  }

 private:
  bool Fail() {
    last_error_ = 5;  // an I/O error code of the fake's own
    return false;
  }

  FakeLine *const line_;
};

platform::SerialDevice *FakeLine::OpenDevice(uint8_t /*port*/) {
  FakeLine *line = g_line.load();
  if (line == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> hold(line->mutex_);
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
  g_line.store(this);
  platform::SetDeviceOpenerForTesting(OpenDevice);
}

FakeLine::~FakeLine() {
  platform::SetDeviceOpenerForTesting(nullptr);
  g_line.store(nullptr);
}

#define PDVKIT_FAKE_SETTER(name, field, type) \
  void FakeLine::name(type value) {           \
    std::lock_guard<std::mutex> hold(mutex_); \
    field = value;                            \
    changed_.notify_all();                    \
  }

PDVKIT_FAKE_SETTER(RefuseOpen, refuse_open_, bool)
PDVKIT_FAKE_SETTER(FailWrites, fail_writes_, bool)
PDVKIT_FAKE_SETTER(FailGetState, fail_get_state_, bool)
PDVKIT_FAKE_SETTER(FailSetState, fail_set_state_, bool)
PDVKIT_FAKE_SETTER(FailModemStatus, fail_modem_status_, bool)
PDVKIT_FAKE_SETTER(RefuseEscape, refused_escape_, uint32_t)
PDVKIT_FAKE_SETTER(SetModemStatus, modem_status_, uint32_t)
PDVKIT_FAKE_SETTER(SetInitialState, state_, const pdvkit::LineSettings &)
PDVKIT_FAKE_SETTER(FailWaitCommEvent, fail_wait_comm_event_, bool)
#undef PDVKIT_FAKE_SETTER

void FakeLine::LimitWrites(std::vector<uint32_t> counts) {
  std::lock_guard<std::mutex> hold(mutex_);
  write_limits_.assign(counts.begin(), counts.end());
}

void FakeLine::Inject(const std::vector<uint8_t> &bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  changed_.notify_all();
}

#define PDVKIT_FAKE_GETTER(name, field, type) \
  type FakeLine::name() {                     \
    std::lock_guard<std::mutex> hold(mutex_); \
    return field;                             \
  }

PDVKIT_FAKE_GETTER(Written, written_, std::vector<uint8_t>)
PDVKIT_FAKE_GETTER(WriteCalls, write_calls_, std::vector<uint32_t>)
PDVKIT_FAKE_GETTER(Escapes, escapes_, std::vector<uint32_t>)
PDVKIT_FAKE_GETTER(SetStates, set_states_, std::vector<pdvkit::LineSettings>)
PDVKIT_FAKE_GETTER(EventMask, event_mask_, uint32_t)
PDVKIT_FAKE_GETTER(Timeouts, timeouts_, platform::CommTimeouts)
PDVKIT_FAKE_GETTER(InputQueue, input_queue_, uint32_t)
PDVKIT_FAKE_GETTER(OutputQueue, output_queue_, uint32_t)
PDVKIT_FAKE_GETTER(Purges, purges_, std::vector<uint32_t>)
PDVKIT_FAKE_GETTER(Opens, opens_, int)
PDVKIT_FAKE_GETTER(OpenDevices, open_devices_, int)
PDVKIT_FAKE_GETTER(WaitCommEventCalls, wait_comm_event_calls_, uint64_t)
PDVKIT_FAKE_GETTER(WaitForInputCalls, wait_for_input_calls_, uint64_t)
PDVKIT_FAKE_GETTER(PendingInput, input_.size(), size_t)
#undef PDVKIT_FAKE_GETTER

}  // namespace pdvkit_test
