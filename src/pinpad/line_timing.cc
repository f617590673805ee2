// The pad link's timing rules.
#include "pinpad/line_timing.h"

namespace pdvkit {
namespace pinpad {

uint64_t line_time_us(uint32_t characters, uint32_t baud, uint8_t data_bits, uint8_t parity,
                      uint8_t stop_bits) {
  if (baud == 0) return 0;
  // In half bits, so that one and a half stop bits count exactly.
  const uint64_t stop_half_bits = stop_bits == 1 ? 3 : (stop_bits == 2 ? 4 : 2);
  // On the pad's line (7 data bits, even parity, one stop bit) this is 2 + 14 + 2 + 2 = 20 half
  // bits; at 1200 baud one character takes 20000000 / 2400, rounded up to 8334 us.
  const uint64_t half_bits = 2 + 2u * data_bits + (parity != 0 ? 2 : 0) + stop_half_bits;
  const uint64_t numerator = static_cast<uint64_t>(characters) * half_bits * 1000000u;
  const uint64_t denominator = 2u * static_cast<uint64_t>(baud);
  return (numerator + denominator - 1) / denominator;
}

uint64_t write_limit_us(uint32_t length) {
  return (50u * static_cast<uint64_t>(length) + 50u) * 1000u;
}

uint64_t ack_deadline_us(uint64_t write_start_us, uint64_t drained_us, uint64_t line_us,
                         uint32_t wait_ms) {
  const uint64_t floor_us = write_start_us + line_us;
  // A queue found empty 20 ms into a packet of 83 ms line time still counts as sent only at 83 ms.
  const uint64_t left_us = drained_us > floor_us ? drained_us : floor_us;
  return left_us + static_cast<uint64_t>(wait_ms) * 1000u;
}

uint64_t quiet_window_us(uint64_t character_us) {
  const uint64_t characters = 3 * character_us;
  const uint64_t readers = 2 * kReaderPeriodUs;
  return characters > readers ? characters : readers;
}

uint32_t ms_until(uint64_t deadline_us, uint64_t now_us) {
  // Tested first because the unsigned subtraction below would wrap for a passed deadline.
  if (deadline_us <= now_us) return 0;
  const uint64_t left_us = deadline_us - now_us;
  const uint64_t ms = left_us / 1000 + (left_us % 1000 != 0 ? 1 : 0);
  // Capped one below 0xFFFFFFFF, which PadLine::read_byte takes as no limit.
  return ms >= 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(ms);
}

}  // namespace pinpad
}  // namespace pdvkit
