/*
 * Reads bytes ahead from a source and turns them into PC keys. Want refills the buffer, and Peek
 * and Consume do no checks of their own, so they rely on a Want that returned kBytes. StreamKey
 * decodes one key per call and hands bytes from 0x80 up to ReadWide. A scan code left by Extended
 * waits until TakeHeld fetches it; StreamKey does not look for it.
 */
#include "platform/pc/key_stream.h"

#include "platform/pc/cp437.h"

namespace pc {

using platform::KeyStatus;

namespace {

constexpr uint8_t kScanCtrlAt = 3;  // Ctrl-@: character 0 with scan code 3

}  // namespace

KeyStream::Got KeyStream::Want(uint16_t count, int timeout_ms) {
  while (Buffered() < count) {
    if (source_->BreakNoted()) return Got::kBreak;
    if (eof_) return Got::kEnd;
    if (head_ == tail_) {
      head_ = tail_ = 0;
    } else if (tail_ == sizeof buffer_) {
      // At the buffer's end the unread bytes move to the front, or Read would get no room: with
      // head 510 and tail 512, two bytes move and 510 places are free.
      const uint16_t n = Buffered();
      for (uint16_t i = 0; i < n; ++i) buffer_[i] = buffer_[head_ + i];
      head_ = 0;
      tail_ = n;
    }
    uint16_t n = 0;
    const Got got = source_->Read(buffer_ + tail_, static_cast<uint16_t>(sizeof buffer_ - tail_),
                                  timeout_ms, &n);
    if (got == Got::kBytes) {
      tail_ = static_cast<uint16_t>(tail_ + n);
    } else if (got == Got::kEnd) {
      eof_ = true;
    } else {
      // A timeout or a break leaves the bytes read so far buffered, so a later call goes on from
      // them.
      return got;
    }
  }
  return Got::kBytes;
}

KeyStatus KeyStream::Extended(uint8_t scan, uint8_t* code) {
  held_scan_ = scan;
  *code = 0;
  return KeyStatus::kKey;
}

bool KeyStream::TakeHeld(uint8_t* code) {
  if (held_scan_ < 0) return false;
  *code = static_cast<uint8_t>(held_scan_);
  held_scan_ = -1;
  return true;
}

void KeyStream::Broken(bool drop) {
  held_scan_ = -1;
  after_cr_ = false;
  if (drop) head_ = tail_ = 0;
}

KeyStream::Wide KeyStream::ReadWide(int timeout_ms, uint8_t* code) {
  uint8_t bytes[4] = {Peek(0)};
  const uint8_t need = Utf8Length(bytes[0]);
  if (need < 2) return Wide::kNotUtf8;
  for (uint16_t i = 1; i < need; ++i) {
    const Got got = Want(static_cast<uint16_t>(i + 1), timeout_ms);
    if (got == Got::kBreak) return Wide::kBreak;
    if (got != Got::kBytes) return Wide::kNotUtf8;
    bytes[i] = Peek(i);
    if (!IsUtf8Continuation(bytes[i])) return Wide::kNotUtf8;
  }
  uint32_t cp = 0;
  if (!Utf8Value(bytes, need, &cp)) return Wide::kNotUtf8;
  // Consumed only once the whole character is decoded, so each kNotUtf8 return above leaves its
  // bytes in place.
  Consume(need);
  const uint8_t mapped = UnicodeToCp437(cp);
  if (mapped == 0) return Wide::kDropped;
  *code = mapped;
  return Wide::kKey;
}

KeyStatus KeyStream::StreamKey(uint8_t* code) {
  for (;;) {
    const Got got = Want(1, -1);
    if (got == Got::kBreak) return KeyStatus::kBreak;
    if (got != Got::kBytes) return KeyStatus::kEndOfInput;
    const uint8_t b = Peek(0);
    // The flag lasts for one byte only: CR LF LF gives two Enters, as the second LF no longer
    // follows a CR.
    const bool after_cr = after_cr_;
    after_cr_ = false;
    if (b == '\n') {
      Consume(1);
      if (after_cr) continue;  // CR LF is one Enter
      *code = 13;
      return KeyStatus::kKey;
    }
    if (b == '\r') {
      Consume(1);
      after_cr_ = true;
      *code = 13;
      return KeyStatus::kKey;
    }
    if (b == 0) {
      Consume(1);
      return Extended(kScanCtrlAt, code);
    }
    if (b >= 0x80) {
      const Wide wide = ReadWide(-1, code);
      if (wide == Wide::kKey) return KeyStatus::kKey;
      if (wide == Wide::kBreak) return KeyStatus::kBreak;
      if (wide == Wide::kDropped) continue;
    }
    // A byte that ReadWide refused also ends here: C3 41 gives key C3, and 41 is read afresh next
    // time.
    Consume(1);
    *code = b;
    return KeyStatus::kKey;
  }
}

}  // namespace pc
