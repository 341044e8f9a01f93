// UTF-8 of the tests' own, independent of the program's, to make and check
// the text the program's code page table turns into glyphs and names.
#ifndef MORVANE_TESTS_SUPPORT_UTF8_H
#define MORVANE_TESTS_SUPPORT_UTF8_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace support {

// Appends the UTF-8 bytes of the code point `cp`.
inline void AppendUtf8(std::string* s, uint32_t cp) {
  if (cp < 0x80) {
    *s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *s += static_cast<char>(0xC0 | (cp >> 6));
    *s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *s += static_cast<char>(0xE0 | (cp >> 12));
    *s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *s += static_cast<char>(0xF0 | (cp >> 18));
    *s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline std::string Utf8(uint32_t cp) {
  std::string s;
  AppendUtf8(&s, cp);
  return s;
}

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

// Codes 128 to 255 of code page 437 in UTF-8, in code order; 255 is the
// no-break space.
inline const char kCp437UpperHalf[] =
    "ÇüéâäàåçêëèïîìÄÅ"
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩"
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// The UTF-8 spelling of each code from 128 on.
inline std::vector<std::string> UpperHalf() {
  std::vector<std::string> chars;
  for (const char* p = kCp437UpperHalf; *p != '\0'; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) chars.emplace_back();
    chars.back() += *p;
  }
  return chars;
}

// The host spelling of a DOS name by the table above.
inline std::string HostSpelling(const std::string& dos) {
  static const std::vector<std::string> upper = UpperHalf();
  std::string host;
  for (const char c : dos) {
    const auto code = static_cast<unsigned char>(c);
    host += code < 128 ? std::string(1, c) : upper[code - 128];
  }
  return host;
}

// The DOS spelling of a host name in UTF-8: its inverse, where the table has
// the character; any other byte is kept.
inline std::string DosSpelling(const std::string& host) {
  static const std::vector<std::string> upper = UpperHalf();
  std::string dos;
  for (size_t i = 0; i < host.size();) {
    size_t code = 0;
    while (code < upper.size() && host.compare(i, upper[code].size(), upper[code]) != 0) ++code;
    if (code < upper.size()) {
      dos += static_cast<char>(128 + code);
      i += upper[code].size();
    } else {
      dos += host[i++];
    }
  }
  return dos;
}

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_UTF8_H
