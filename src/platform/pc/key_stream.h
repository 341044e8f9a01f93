// The bytes a hosted keyboard reads ahead, and the PC keys of a redirected
// input: each byte is a key, except that a line feed (alone or after a
// carriage return) is one Enter, character 0 is Ctrl-@ (0 and then its scan
// code), and UTF-8 characters that code page 437 has give their code (others
// are dropped; a byte that starts no UTF-8 character is a key of its own);
// the end of the stream ends the input. Freestanding, so that the Windows
// program links it too.
#ifndef MORVANE_PLATFORM_PC_KEY_STREAM_H
#define MORVANE_PLATFORM_PC_KEY_STREAM_H

#include <stdint.h>

#include "platform/platform.h"

namespace pc {

// Where a keyboard's bytes come from.
class ByteSource {
 public:
  enum class Got : uint8_t { kBytes, kTimeout, kEnd, kBreak };
  // The break key was noted.
  virtual bool BreakNoted() = 0;
  // Reads at least one byte into `to` (room for `room`) and sets `*count`;
  // waits timeout_ms at most (-1: for ever). kEnd at the end of the input or
  // on a failure.
  virtual Got Read(uint8_t* to, uint16_t room, int timeout_ms, uint16_t* count) = 0;

 protected:
  ~ByteSource() = default;
};

class KeyStream {
 public:
  using Got = ByteSource::Got;

  explicit KeyStream(ByteSource* source) : source_(source) {}

  // Waits until `count` bytes are buffered; timeout_ms -1 waits for ever.
  Got Want(uint16_t count, int timeout_ms);
  uint8_t Peek(uint16_t at) const { return buffer_[head_ + at]; }
  void Consume(uint16_t count) { head_ = static_cast<uint16_t>(head_ + count); }
  uint16_t Buffered() const { return static_cast<uint16_t>(tail_ - head_); }
  bool Ended() const { return eof_; }

  // An extended key: 0 now, its scan code at the next read.
  platform::KeyStatus Extended(uint8_t scan, uint8_t* code);
  bool HoldsScan() const { return held_scan_ >= 0; }
  // Gives the held scan code; false when there is none.
  bool TakeHeld(uint8_t* code);
  // The break came: nothing held, no line end half read; `drop` also empties
  // what was read ahead (the keys typed ahead go with it, as the BIOS buffer
  // is emptied; a stream keeps its bytes, as how many were read ahead is
  // chance).
  void Broken(bool drop);

  // What a buffered byte of 0x80 or more starts: a key of code page 437,
  // nothing (a character the code page lacks), the break, or no UTF-8 at
  // all (then nothing is consumed).
  enum class Wide : uint8_t { kKey, kDropped, kBreak, kNotUtf8 };
  Wide ReadWide(int timeout_ms, uint8_t* code);
  // The next key of a redirected input; on kBreak the caller acts on it.
  platform::KeyStatus StreamKey(uint8_t* code);

 private:
  ByteSource* source_;
  int held_scan_ = -1;
  bool after_cr_ = false;
  bool eof_ = false;
  uint8_t buffer_[512];
  uint16_t head_ = 0;
  uint16_t tail_ = 0;
};

}  // namespace pc

#endif  // MORVANE_PLATFORM_PC_KEY_STREAM_H
