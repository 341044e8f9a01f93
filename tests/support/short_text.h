// The program's short strings and the tests' std::string, both ways.
#ifndef MORVANE_TESTS_SUPPORT_SHORT_TEXT_H
#define MORVANE_TESTS_SUPPORT_SHORT_TEXT_H

#include <stdint.h>

#include <string>

#include "util/dos_rules.h"
#include "util/short_string.h"

namespace support {

template <uint8_t Max>
std::string Text(const ShortString<Max>& s) {
  return std::string(s.Chars(), s.Length());
}

// The first 255 bytes of `text`, as the program holds text.
inline Str255 Short(const std::string& text) {
  Str255 s;
  s.Assign(text.data(), static_cast<uint16_t>(text.size() > 255 ? 255 : text.size()));
  return s;
}

// `text` with a to z in upper case, by the DOS rule.
inline std::string Upper(std::string text) {
  UpperChars(text.data(), text.size());
  return text;
}

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_SHORT_TEXT_H
