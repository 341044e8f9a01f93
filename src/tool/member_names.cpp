#include "tool/member_names.h"

#include "util/strings.h"

namespace {

bool AllowedChar(uint8_t c) {
  if (c < 33 || c == 127) return false;  // control codes, space, DEL
  if (c >= 128) return true;             // the upper half of the PC character set
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  for (const char* p = "!#$%&'()-@^_`{}~"; *p != '\0'; ++p) {
    if (c == static_cast<uint8_t>(*p)) return true;
  }
  return false;
}

// DOS opens these devices whatever extension follows the name, so a member
// of that name would go to a device instead of a file.
bool IsDeviceName(const Str255& base) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  const Str255 upper = UpperStr(base);
  for (const char* d : kDevices) {
    if (upper.Equals(d)) return true;
  }
  return false;
}

char HexDigit(uint8_t v) { return "0123456789ABCDEF"[v & 15]; }

}  // namespace

bool IsPlainDosName(const Str255& name) {
  uint8_t base_len = 0;
  uint8_t ext_len = 0;
  bool dot = false;
  for (uint8_t i = 0; i < name.Length(); ++i) {
    const uint8_t c = name.Byte(i);
    if (c == '.') {
      if (dot) return false;
      dot = true;
      continue;
    }
    if (!AllowedChar(c)) return false;
    if (dot) {
      ++ext_len;
    } else {
      ++base_len;
    }
  }
  if (base_len < 1 || base_len > 8 || ext_len > 3) return false;
  if (dot && ext_len == 0) return false;
  return !NamesDevice(name);
}

bool NamesDevice(const Str255& name) {
  uint8_t base_len = 0;
  while (base_len < name.Length() && name.At(base_len) != '.') ++base_len;
  Str255 base;
  base.Assign(name.Chars(), base_len);
  return IsDeviceName(base);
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
