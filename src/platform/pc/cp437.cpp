#include "platform/pc/cp437.h"

#include "util/dos_rules.h"

#if __STDC_HOSTED__
#include <array>
#endif

namespace pc {

namespace {

// Unicode code points of code page 437. The control range shows the PC's
// graphic glyphs; 0x00 and 0xFF show as a plain space.
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8
};

// Look-alikes that keyboards and input methods give for glyphs of the page.
// Typed text only: a name maps one to one, or it would not come back the same.
constexpr struct {
  uint16_t cp;
  uint8_t code;
} kTypedAliases[] = {
    {0x03B2, 0xE1},  // Greek beta for the sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign
    {0x03D5, 0xED},  // phi symbol
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
    {0x03F5, 0xEE},  // lunate epsilon
    {0x2211, 0xE4},  // n-ary summation
    {0x00A0, 0xFF},  // no-break space, which the screen shows as a blank
};

}  // namespace

char16_t Cp437Glyph(uint8_t code) { return kCp437[code]; }

uint8_t UnicodeToCp437(uint32_t cp) {
  // The screen's glyphs read backwards, so that what is shown and what can
  // be typed agree; codes shown as a blank are not typed as one.
  for (int code = 1; code < 256; ++code) {
    if (kCp437[code] == ' ' && code != ' ') continue;
    if (kCp437[code] == cp) return static_cast<uint8_t>(code);
  }
  for (const auto& alias : kTypedAliases) {
    if (alias.cp == cp) return alias.code;
  }
  return 0;
}

char32_t DosNameChar(uint8_t code) {
  if (code < 0x80) return code;
  if (code == 0xFF) return 0x00A0;
  return kCp437[code];
}

bool NameCharToDos(uint32_t cp, uint8_t* code) {
  if (cp < 0x80) {
    *code = static_cast<uint8_t>(cp);
    return true;
  }
  for (int c = 0x80; c < 256; ++c) {
    if (DosNameChar(static_cast<uint8_t>(c)) == cp) {
      *code = static_cast<uint8_t>(c);
      return true;
    }
  }
  return false;
}

uint8_t Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool Utf8Value(const uint8_t* bytes, uint8_t length, uint32_t* cp) {
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (length == 0 || length > 4 || Utf8Length(bytes[0]) != length) return false;
  uint32_t value = length == 1 ? bytes[0] : bytes[0] & (0x7Fu >> length);
  for (uint8_t i = 1; i < length; ++i) {
    if (!IsUtf8Continuation(bytes[i])) return false;
    value = value << 6 | (bytes[i] & 0x3Fu);
  }
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *cp = value;
  return true;
}

uint8_t EncodeUtf8(uint32_t cp, uint8_t* out) {
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  uint8_t length = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  for (uint8_t i = length; --i > 0;) {
    out[i] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<uint8_t>(((0xFF00u >> length) & 0xFF) | cp);
  return length;
}

#if __STDC_HOSTED__

namespace {

void AppendUtf8(std::string* out, char32_t cp) {
  uint8_t bytes[4];
  out->append(reinterpret_cast<const char*>(bytes), EncodeUtf8(cp, bytes));
}

using GlyphTable = std::array<std::array<char, 4>, 256>;

// Made at compile time: a table built at the first glyph cost a run more
// than all the text it then wrote. Every glyph of the page is below
// U+10000, so three bytes at most.
constexpr GlyphTable BuildGlyphTable() {
  GlyphTable table{};
  for (size_t code = 0; code < table.size(); ++code) {
    const uint32_t cp = kCp437[code];
    std::array<char, 4>& glyph = table[code];
    if (cp < 0x80) {
      glyph[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      glyph[0] = static_cast<char>(0xC0 | cp >> 6);
      glyph[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      glyph[0] = static_cast<char>(0xE0 | cp >> 12);
      glyph[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      glyph[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return table;
}

constexpr GlyphTable kGlyphs = BuildGlyphTable();

// Length of the well-formed UTF-8 sequence at `s`, and its character; 0
// for a byte that starts none (a stray continuation, an overlong form, a
// surrogate, past U+10FFFF, cut short).
size_t DecodeUtf8(std::string_view s, char32_t* cp) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const uint8_t length = Utf8Length(bytes[0]);
  uint32_t value = 0;
  if (length == 0 || s.size() < length || !Utf8Value(bytes, length, &value)) return 0;
  *cp = value;
  return length;
}

void AppendShownByte(std::string* out, uint8_t b) {
  char form[kShownByteSize];
  ShownByte(b, form);
  out->append(form, kShownByteSize);
}

}  // namespace

const char* Cp437ToUtf8(uint8_t code) { return kGlyphs[code].data(); }

std::string DosNameToHost(std::string_view dos) {
  std::string host;
  host.reserve(dos.size());
  for (const char c : dos) AppendUtf8(&host, DosNameChar(static_cast<uint8_t>(c)));
  return host;
}

bool HostNameToDos(std::string_view host, std::string* dos) {
  // Most names are ASCII, the same in both sets: every name of a listing
  // passes here.
  bool ascii = true;
  for (const char c : host) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    dos->assign(host);
    return true;
  }
  dos->clear();
  bool whole = true;
  size_t i = 0;
  while (i < host.size()) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(host.substr(i), &cp);
    if (len == 1) {
      *dos += host[i];
    } else if (len > 1) {
      uint8_t code = 0;
      if (NameCharToDos(cp, &code)) {
        *dos += static_cast<char>(code);
      } else {
        whole = false;
        for (size_t k = 0; k < len; ++k) AppendShownByte(dos, static_cast<uint8_t>(host[i + k]));
      }
    } else {
      whole = false;
      AppendShownByte(dos, static_cast<uint8_t>(host[i]));
    }
    i += len > 0 ? len : 1;
  }
  return whole;
}

#endif  // __STDC_HOSTED__

}  // namespace pc
