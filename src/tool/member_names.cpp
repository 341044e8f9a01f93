#include "tool/member_names.h"

#include "util/dos_rules.h"
#include "util/strings.h"

namespace {

// The codes below 128 that a DOS name may hold: letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~, one bit each; every code from 128 up is
// allowed, control codes, the space and DEL never.
constexpr uint32_t kAllowedAscii[4] = {0x00000000, 0x03FF23FA, 0xC7FFFFFF, 0x6FFFFFFF};

bool AllowedChar(uint8_t c) { return c >= 128 || (kAllowedAscii[c >> 5] >> (c & 31) & 1) != 0; }

// Every code as a name's hash takes it: 0 where a name may not hold it
// (the dot too, which is looked at apart), else the code with bit 5 set,
// so that both cases of a letter count alike. Every listed file and every
// entry is checked and hashed, and on a slow machine one look per
// character is what that costs; made from kAllowedAscii on first use, a
// table of constants needs no bytes in the program.
uint8_t g_name_codes[256];

void MakeNameCodes() {
  uint8_t c = 0;
  do {
    g_name_codes[c] = AllowedChar(c) ? static_cast<uint8_t>(c | 0x20) : 0;
  } while (++c != 0);
}

}  // namespace

uint16_t PlainNameHash(const char* name, uint8_t length) {
  // Code 'A' is never 0 once the table is made.
  if (g_name_codes[static_cast<uint8_t>('A')] == 0) MakeNameCodes();
  if (length == 0) return kNotPlain;
  const auto* c = reinterpret_cast<const uint8_t*>(name);
  const uint8_t* const end = c + length;
  const uint8_t* dot = nullptr;
  uint8_t h = 0;
  do {
    uint8_t code = g_name_codes[*c];
    if (code == 0) {
      // The one dot; a second is no allowed character either.
      if (*c != '.' || dot != nullptr) return kNotPlain;
      dot = c;
      code = '.';
    }
    h = static_cast<uint8_t>((h << 3 | h >> 5) + code);
  } while (++c != end);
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
