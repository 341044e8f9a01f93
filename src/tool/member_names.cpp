#include "tool/member_names.h"

#include "util/strings.h"

namespace {

// The codes below 128 that a DOS name may hold: letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~, one bit each; every code from 128 up is
// allowed, control codes, the space and DEL never. Looked up, not searched:
// every listed file and every entry is checked.
constexpr uint8_t kAllowedAscii[16] = {0x00, 0x00, 0x00, 0x00, 0xFA, 0x23, 0xFF, 0x03,
                                       0xFF, 0xFF, 0xFF, 0xC7, 0xFF, 0xFF, 0xFF, 0x6F};

[[gnu::always_inline]] inline bool AllowedChar(uint8_t c) {
  return c >= 128 || (kAllowedAscii[c >> 3] >> (c & 7) & 1) != 0;
}

// DOS opens these devices whatever extension follows the name, so a member
// of that name would go to a device instead of a file.
bool IsDeviceName(const char* base, uint8_t length) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  // Most names are no device by their length or first letter alone.
  if (length != 3 && length != 4 && length != 6) return false;
  const char first = UpperChar(base[0]);
  if (first != 'C' && first != 'P' && first != 'A' && first != 'N' && first != 'L') return false;
  for (const char* d : kDevices) {
    if (d[0] != first) continue;
    uint8_t i = 1;
    while (i < length && d[i] != '\0' && UpperChar(base[i]) == d[i]) ++i;
    if (i == length && d[i] == '\0') return true;
  }
  return false;
}

char HexDigit(uint8_t v) { return "0123456789ABCDEF"[v & 15]; }

}  // namespace

bool IsPlainDosName(const Str255& name) {
  const uint8_t n = name.Length();
  const uint8_t* c = name.raw + 1;
  uint8_t i = 0;
  while (i < n && c[i] != '.') {
    if (!AllowedChar(c[i])) return false;
    ++i;
  }
  const uint8_t base_len = i;
  if (base_len < 1 || base_len > 8) return false;
  if (i < n) {
    // The dot, then 1 to 3 more; a second dot is no allowed character.
    ++i;
    const uint8_t ext_start = i;
    while (i < n) {
      if (!AllowedChar(c[i])) return false;
      ++i;
    }
    const auto ext_len = static_cast<uint8_t>(i - ext_start);
    if (ext_len < 1 || ext_len > 3) return false;
  }
  return !IsDeviceName(name.Chars(), base_len);
}

bool NamesDevice(const Str255& name) {
  uint8_t base_len = 0;
  while (base_len < name.Length() && name.At(base_len) != '.') ++base_len;
  return IsDeviceName(name.Chars(), base_len);
}

Str255 ShownName(const Str255& name) {
  Str255 s;
  s.Clear();
  for (uint8_t i = 0; i < name.Length(); ++i) {
    const uint8_t c = name.Byte(i);
    if (c < 32 || c == 127) {
      s.Append('<');
      s.Append(HexDigit(static_cast<uint8_t>(c >> 4)));
      s.Append(HexDigit(c));
      s.Append('>');
    } else {
      s.Append(static_cast<char>(c));
    }
  }
  return s;
}
