// The DOS rules for text and names, written once for the core and every
// backend: which letters fold, what separates a path, which names no DOS
// file can have, how DOS wildcards match, and the codes a run ends with.
// Pure functions on characters, header only, so that a backend built
// without the core (the host view, the Windows backend's tests) applies
// them too; templates where the Windows backend has the same rule on its
// UTF-16 text.
#ifndef MORVANE_UTIL_DOS_RULES_H
#define MORVANE_UTIL_DOS_RULES_H

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

// a to z become A to Z; nothing else changes: codes 128 to 255 never fold.
template <typename Char>
constexpr Char UpperLetter(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

// Every letter of the `length` characters at `text` in upper case.
template <typename Char>
constexpr void UpperChars(Char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) text[i] = UpperLetter(text[i]);
}

// "\" separates the components of a DOS path, and "/" does too where
// `slash_separates` (a host that is not DOS, Platform::SlashSeparates()).
template <typename Char>
constexpr bool IsSeparator(Char c, bool slash_separates) {
  return c == '\\' || (slash_separates && c == '/');
}

// A "/" as the "\" it stands for where slash separates.
template <typename Char>
constexpr Char AsBackslash(Char c) {
  return c == '/' ? static_cast<Char>('\\') : c;
}

// A code no DOS file name holds: a control code, a wildcard (* ?) or one of
// | < > ".
[[gnu::always_inline]] constexpr bool ForbiddenInName(uint8_t c) {
  return c < 32 || c == '*' || c == '?' || c == '|' || c == '<' || c == '>' || c == '"';
}

// A hex digit, upper case, for the low four bits of `v`.
constexpr char HexDigit(uint16_t v) { return "0123456789ABCDEF"[v & 15]; }

// The four characters <XX> at `text`: a byte as a line shows one it must
// not send to the screen (a control code) or cannot draw, in hex.
constexpr uint8_t kShownByteSize = 4;
constexpr void ShownByte(uint8_t b, char* text) {
  text[0] = '<';
  text[1] = HexDigit(static_cast<uint16_t>(b >> 4));
  text[2] = HexDigit(b);
  text[3] = '>';
}

// Whether the `length` characters at `base` (a name's part before its dot)
// name a DOS device (CON, PRN, AUX, NUL, COM1 to COM4, LPT1 to LPT3,
// CLOCK$), in any case: DOS opens the device whatever extension follows.
inline bool IsDeviceName(const char* base, uint8_t length) {
  // Most names part at once: a device's name begins with A, C, L, N or P
  // (bits 0, 2, 11, 13 and 15 from "a", in either case).
  const auto letter = static_cast<uint8_t>((static_cast<uint8_t>(base[0]) | 0x20) - 'a');
  if (length < 3 || length > 6 || letter >= 16 || (0xA805u >> letter & 1) == 0) return false;
  // Each name of three letters or more with what may follow it: "0" for
  // nothing, a digit for 1 to that digit; CLOCK$ apart.
  static const char kNames[] = "CON0PRN0AUX0NUL0COM4LPT3CLOCK$";
  for (const char* name = kNames; name != kNames + 28; name += 4) {
    // CLOCK$ is compared whole, the others by their three letters.
    const uint8_t letters = name[3] > '9' ? 6 : 3;
    uint8_t i = 0;
    while (i < letters && i < length && UpperLetter(base[i]) == name[i]) ++i;
    if (i < 3) continue;
    if (letters == 6) return i == 6;
    if (name[3] == '0') return length == 3;
    return length == 4 && base[3] >= '1' && base[3] <= name[3];
  }
  return false;
}

// Whether DOS could make a file of the `length` characters at `name`: none
// of them ForbiddenInName, and no device's name before the first dot.
inline bool DosCouldMake(const char* name, size_t length) {
  size_t base = length;
  for (size_t i = length; i-- > 0;) {
    if (ForbiddenInName(static_cast<uint8_t>(name[i]))) return false;
    if (name[i] == '.') base = i;
  }
  return base > 6 || !IsDeviceName(name, static_cast<uint8_t>(base));
}

// DOS wildcard match of an upper-cased mask and name, both split at their
// last dot, so that "*.*" matches every name, also one without a dot, and a
// mask without a dot matches only names without one. In each part a "?"
// matches one character, or nothing once the name's part has run out, and
// a "*" any run.
inline bool MatchDosPart(const char* mask, size_t mask_length, const char* name,
                         size_t name_length) {
  size_t m = 0;
  size_t n = 0;
  size_t star = mask_length;  // none
  size_t star_n = 0;
  while (n < name_length) {
    if (m < mask_length && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask_length && mask[m] == '*') {
      star = m++;
      star_n = n;
    } else if (star != mask_length) {
      m = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < mask_length && (mask[m] == '*' || mask[m] == '?')) ++m;
  return m == mask_length;
}

inline bool MatchDosMask(const char* mask, size_t mask_length, const char* name,
                         size_t name_length) {
  size_t md = mask_length;
  while (md > 0 && mask[md - 1] != '.') --md;
  size_t nd = name_length;
  while (nd > 0 && name[nd - 1] != '.') --nd;
  // md and nd: just past the last dot, 0 where there is none.
  const size_t mask_base = md == 0 ? mask_length : md - 1;
  const size_t name_base = nd == 0 ? name_length : nd - 1;
  return MatchDosPart(mask, mask_base, name, name_base) &&
         MatchDosPart(mask + (md == 0 ? mask_length : md), md == 0 ? 0 : mask_length - md,
                      name + (nd == 0 ? name_length : nd), nd == 0 ? 0 : name_length - nd);
}

// The program's own failure codes, beside the DOS error numbers of
// platform.h: a read or a write that moved fewer bytes than it must, an
// operation on a file that is not open, and no copy buffer.
constexpr uint16_t kErrShortRead = 100;
constexpr uint16_t kErrShortWrite = 101;
constexpr uint16_t kErrFileNotOpen = 103;
constexpr uint16_t kErrNoMemory = 203;

// Whether a run can end with exit code `code`: 0 when it ran to its end, 255
// after a refusal or the usage screen, the program's own failure codes, or
// a DOS error number that a backend reports.
constexpr bool IsExitCodeOfARun(int code) {
  switch (code) {
    case 0:
    case 255:
    case kErrShortRead:
    case kErrShortWrite:
    case kErrFileNotOpen:
    case kErrNoMemory:
    case platform::kFileNotFound:
    case platform::kPathNotFound:
    case platform::kTooManyOpenFiles:
    case platform::kAccessDenied:
    case platform::kInvalidHandle:
    case platform::kInsufficientMemory:
    case platform::kInvalidDrive:
    case platform::kNotSameDevice:
    case platform::kNoMoreFiles:
    case platform::kWriteProtect:
    case platform::kGeneralFailure:
    case platform::kDiskFull:
    case platform::kFileExists:
      return true;
    default:
      return false;
  }
}

#endif  // MORVANE_UTIL_DOS_RULES_H
