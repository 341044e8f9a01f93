// Length-prefixed strings with a fixed capacity, laid out exactly as the
// library file stores its text fields: one length byte, then Max bytes.
#ifndef MORVANE_UTIL_SHORT_STRING_H
#define MORVANE_UTIL_SHORT_STRING_H

#include <stdint.h>

// Size first where one backend is linked (MORVANE.COM): an append written
// out at each of its hundreds of call sites costs more than the call.
#ifdef MORVANE_ONE_BACKEND
#define MORVANE_OUT_OF_LINE [[gnu::noinline]]
#else
#define MORVANE_OUT_OF_LINE
#endif

template <uint8_t Max>
struct ShortString {
  // raw[0] is the length; raw[1..Max] the characters. Kept public and plain so
  // that a record field can be read and written byte for byte.
  uint8_t raw[Max + 1];

  // NOLINTNEXTLINE(bugprone-dynamic-static-initializers): constexpr, so never dynamic
  static constexpr uint8_t kMax = Max;

  ShortString() = default;
  // A copy takes the text, not the bytes behind it, which mean nothing: on a
  // slow machine copying all 256 bytes of every path cost more than the
  // work done with it.
  ShortString(const ShortString& other) { CopyText(other); }
  ShortString& operator=(const ShortString& other) {
    if (this != &other) CopyText(other);
    return *this;
  }
  ~ShortString() = default;

  // A length byte read from outside may exceed the field; never trust it.
  uint8_t Length() const { return raw[0] > Max ? Max : raw[0]; }
  bool Empty() const { return Length() == 0; }
  char At(uint8_t i) const { return static_cast<char>(raw[1 + i]); }
  uint8_t Byte(uint8_t i) const { return raw[1 + i]; }
  const char* Chars() const { return reinterpret_cast<const char*>(raw + 1); }
  char* Chars() { return reinterpret_cast<char*>(raw + 1); }

  void Clear() { raw[0] = 0; }
  void ClearAll() { __builtin_memset(raw, 0, sizeof raw); }
  void SetLength(uint8_t n) { raw[0] = n > Max ? Max : n; }

  // Appending past the capacity drops the character: longer values keep the
  // first characters that fit.
  MORVANE_OUT_OF_LINE void Append(char c) {
    if (Length() < Max) {
      raw[1 + Length()] = static_cast<uint8_t>(c);
      raw[0] = static_cast<uint8_t>(Length() + 1);
    }
  }
  MORVANE_OUT_OF_LINE void Append(const char* text, uint16_t n) {
    const uint8_t length = Length();
    const auto room = static_cast<uint16_t>(Max - length);
    if (n > room) n = room;
    // Never overlapping: a text appended to itself ends where the copy begins.
    __builtin_memcpy(raw + 1 + length, text, n);
    raw[0] = static_cast<uint8_t>(length + n);
  }
  // Measured first, then copied at once: a character at a time cost a
  // call each on a slow machine, for every label and line.
  MORVANE_OUT_OF_LINE void Append(const char* cstr) {
    uint16_t n = 0;
    while (cstr[n] != '\0') ++n;
    Append(cstr, n);
  }
  template <uint8_t M>
  void Append(const ShortString<M>& s) {
    Append(s.Chars(), s.Length());
  }

  void Assign(const char* cstr) {
    raw[0] = 0;
    Append(cstr);
  }
  void Assign(const char* text, uint16_t n) {
    raw[0] = 0;
    Append(text, n);
  }
  template <uint8_t M>
  void Assign(const ShortString<M>& s) {
    raw[0] = 0;
    Append(s.Chars(), s.Length());
  }

  static ShortString From(const char* cstr) {
    ShortString s;
    s.Assign(cstr);
    return s;
  }
  template <uint8_t M>
  static ShortString From(const ShortString<M>& other) {
    ShortString s;
    s.Assign(other);
    return s;
  }

  [[gnu::noinline]] void CopyText(const ShortString& other) {
    const uint8_t n = other.Length();
    raw[0] = n;
    __builtin_memmove(raw + 1, other.raw + 1, n);
  }

  template <uint8_t M>
  bool operator==(const ShortString<M>& o) const {
    if (Length() != o.Length()) return false;
    for (uint8_t i = 0; i < Length(); ++i) {
      if (Byte(i) != o.Byte(i)) return false;
    }
    return true;
  }
  bool Equals(const char* cstr) const {
    uint8_t i = 0;
    for (; i < Length(); ++i) {
      if (cstr[i] == '\0' || static_cast<uint8_t>(cstr[i]) != Byte(i)) return false;
    }
    return cstr[i] == '\0';
  }
};

using Str12 = ShortString<12>;
using Str36 = ShortString<36>;
using Str255 = ShortString<255>;

#endif  // MORVANE_UTIL_SHORT_STRING_H
