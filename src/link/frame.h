// The vocabulary of the pad's line: its control characters, what makes a frame, the check
// character and the pause that separates what the two sides say. Everything that reads or writes
// frames (the protocol, the trace, the card masker, the replay of traces) takes them from here.
#ifndef PDVKIT_LINK_FRAME_H_
#define PDVKIT_LINK_FRAME_H_

#include <stddef.h>
#include <stdint.h>

#include "pdvkit/control_chars.hpp"

namespace pdvkit {
namespace link {

constexpr uint8_t kSTX = 0x02;  // starts a frame STX text ETX check
constexpr uint8_t kETX = 0x03;
constexpr uint8_t kSI = 0x0F;  // starts a frame SI text SO check
constexpr uint8_t kSO = 0x0E;
constexpr uint8_t kACK = ccACK;  // the frame arrived whole
constexpr uint8_t kNAK = ccNAK;  // the frame arrived damaged: send it again

// Bytes on the line further apart than this belong to different units of the conversation.
constexpr uint32_t kUnitPauseMs = 400;
// The longest pause between two bytes of one frame: a frame quiet for longer is broken, and its
// receiver NAKs it.
constexpr uint32_t kFrameBytePauseMs = 500;

// True for the two start characters, STX and SI.
constexpr bool is_start(uint8_t byte) {
  return byte == kSTX || byte == kSI;
}

// The end character that goes with `start`: ETX after STX, SO after SI (and after any other
// byte, which starts no frame).
constexpr uint8_t end_for(uint8_t start) {
  return start == kSTX ? kETX : kSO;
}

// The name of a control character ("STX", "ETX", "ACK", "NAK", "SI", "SO"), or null for any
// other byte.
const char *control_name(uint8_t byte);

// The check character over the `length` bytes that `at(i)` reads (check_character_of), or at
// `bytes`: their XOR (0 for none). Over a
// frame it covers the text and the end character, not the start character.
template <typename ByteAt>
uint8_t check_character_of(ByteAt at, size_t length) {
  uint8_t check = 0;
  for (size_t i = 0; i < length; ++i) check ^= at(i);
  return check;
}

inline uint8_t check_character(const uint8_t *bytes, size_t length) {
  return check_character_of([bytes](size_t i) { return bytes[i]; }, length);
}

// Follows a run of bytes from its first one, to tell where the frame it begins ends. A frame is a
// start character, the text, the end character that goes with the start, and the check
// character. The format has no escapes and no length field: the first end character ends the
// text, and the byte after it is the check character, whatever its value.
class FrameReader {
 public:
  // Takes the next byte of the run; true when it is the check character that completes the
  // frame. Bytes after that, and every byte of a run that does not begin with a start character,
  // give false.
  bool add(uint8_t byte) {
    switch (state_) {
      case State::kFirst:
        end_ = end_for(byte);
        state_ = is_start(byte) ? State::kText : State::kNoFrame;
        return false;
      case State::kText:
        if (byte == end_) state_ = State::kCheck;
        return false;
      case State::kCheck:
        state_ = State::kDone;
        return true;
      case State::kDone:
      case State::kNoFrame:
        return false;
    }
    return false;
  }
  // True once the run began with a start character.
  bool framed() const { return state_ != State::kFirst && state_ != State::kNoFrame; }
  // True when the end character has come and the next byte is the check character.
  bool awaits_check() const { return state_ == State::kCheck; }

 private:
  enum class State { kFirst, kText, kCheck, kDone, kNoFrame };
  State state_ = State::kFirst;
  uint8_t end_ = 0;
};

// The reader of a frame that began with `start` and whose text is still coming.
inline FrameReader frame_after_start(uint8_t start) {
  FrameReader reader;
  reader.add(start);
  return reader;
}

// Whether `byte` goes on the rest of the frame that `frame` reads, once its receiver has given up
// on the frame (a pause too long, the host speaking into it) and the sender may still be sending
// it. The rest ends, as the frame itself does, with its check character (FrameReader says when that
// is due: after the end character that goes with the frame's start, whatever else its text holds).
// A start character begins a new frame instead, as the receiver that gave up takes it, and so does
// an ACK or NAK where no check character is due. True for a byte that belongs to the rest.
inline bool continues_frame_rest(const FrameReader &frame, uint8_t byte) {
  if (is_start(byte)) return false;
  return frame.awaits_check() || (byte != kACK && byte != kNAK);
}

// The length of the frame at the start of a run of `length` bytes, read through `at(i)`
// (frame_length_of) or at `bytes`: from its
// start character to its check character. 0 when the run does not begin with a start character,
// or ends before that check character.
template <typename ByteAt>
size_t frame_length_of(ByteAt at, size_t length) {
  FrameReader reader;
  for (size_t i = 0; i < length; ++i) {
    if (reader.add(at(i))) return i + 1;
    if (i == 0 && !reader.framed()) return 0;
  }
  return 0;
}

inline size_t frame_length(const uint8_t *bytes, size_t length) {
  return frame_length_of([bytes](size_t i) { return bytes[i]; }, length);
}

// True when the `length` bytes are one whole frame: its first end character is the last byte but
// one.
inline bool is_whole_frame(const uint8_t *bytes, size_t length) {
  return length > 0 && frame_length(bytes, length) == length;
}

}  // namespace link
}  // namespace pdvkit

#endif  // PDVKIT_LINK_FRAME_H_
