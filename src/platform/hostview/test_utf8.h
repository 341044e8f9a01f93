// A UTF-8 decoder of the tests' own, independent of the program's, to check
// the glyphs the DOS view and the terminal video produce.
#ifndef MORVANE_PLATFORM_HOSTVIEW_TEST_UTF8_H
#define MORVANE_PLATFORM_HOSTVIEW_TEST_UTF8_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace hostview {

// Decodes one UTF-8 sequence of up to three bytes; 0 when it is not exactly
// one valid code point.
inline uint32_t DecodeOne(const std::string& s) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    const uint32_t cp = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    return cp >= 0x80 ? cp : 0;
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    const uint32_t cp = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    return cp >= 0x800 ? cp : 0;
  }
  return 0;
}

}  // namespace hostview

#endif  // MORVANE_PLATFORM_HOSTVIEW_TEST_UTF8_H
