#include "tool/member_names.h"

#include "util/dos_rules.h"
#include "util/strings.h"

namespace {

// The codes below 128 that a DOS name may hold: letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~, one bit each; every code from 128 up is
// allowed, control codes, the space and DEL never. Looked up, not searched:
// every listed file and every entry is checked.
// In words of 32 bits, so that a look is one shift and one test.
constexpr uint32_t kAllowedAscii[4] = {0x00000000, 0x03FF23FA, 0xC7FFFFFF, 0x6FFFFFFF};

[[gnu::always_inline]] inline bool AllowedChar(uint8_t c) {
  return c >= 128 || (kAllowedAscii[c >> 5] >> (c & 31) & 1) != 0;
}

}  // namespace

uint16_t PlainNameHash(const char* name, uint8_t length) {
  const auto* c = reinterpret_cast<const uint8_t*>(name);
  const uint8_t* const end = c + length;
  const uint8_t* dot = nullptr;
  uint8_t h = 0;
  for (; c != end; ++c) {
    const uint8_t ch = *c;
    if (!AllowedChar(ch)) {
      // The one dot; a second is no allowed character either.
      if (ch != '.' || dot != nullptr) return kNotPlain;
      dot = c;
    }
    h = static_cast<uint8_t>((h << 3 | h >> 5) + (ch | 0x20));
  }
  const auto base_len = static_cast<uint8_t>((dot == nullptr ? end : dot) - end + length);
  if (base_len < 1 || base_len > 8) return kNotPlain;
  // The dot, then 1 to 3 more.
  if (dot != nullptr && (end - dot < 2 || end - dot > 4)) return kNotPlain;
  return IsDeviceName(name, base_len) ? kNotPlain : h;
}

bool IsPlainDosName(const char* name, uint8_t length) {
  return PlainNameHash(name, length) != kNotPlain;
}

bool DosPattern(const char* text, uint8_t length, char* pattern) {
  __builtin_memset(pattern, ' ', kPatternSize);
  // `at` past `end`: a "*" filled the part, and what follows it is ignored.
  uint8_t at = 0;
  uint8_t end = 8;
  for (uint8_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (end == kPatternSize) return false;
      at = 8;
      end = kPatternSize;
    } else if (c == '*') {
      if (at < end) __builtin_memset(pattern + at, '?', static_cast<size_t>(end - at));
      at = static_cast<uint8_t>(end + 1);
    } else if (at < end) {
      pattern[at++] = UpperLetter(c);
    } else if (at == end) {
      return false;
    }
  }
  return true;
}

bool MatchesPattern(const char* mask, const Str12& name) {
  char own[kPatternSize];
  if (!DosPattern(name.Chars(), name.Length(), own)) return false;
  for (uint8_t i = 0; i < kPatternSize; ++i) {
    if (mask[i] != '?' && mask[i] != own[i]) return false;
  }
  return true;
}

bool NamesDevice(const char* name, uint8_t length) {
  uint8_t base_len = 0;
  while (base_len < length && name[base_len] != '.') ++base_len;
  return IsDeviceName(name, base_len);
}

void AppendShown(Str255* s, const char* name, uint8_t length) {
  for (uint8_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    if (c < 32 || c == 127) {
      char form[kShownByteSize];
      ShownByte(c, form);
      s->Append(form, kShownByteSize);
    } else {
      s->Append(static_cast<char>(c));
    }
  }
}

Str255 ShownName(const char* name, uint8_t length) {
  Str255 s;
  s.Clear();
  AppendShown(&s, name, length);
  return s;
}
