// The names of the files a creation keeps beside its library: the temporary
// it writes, and, where rename cannot replace (DOS), the old library set
// aside. Made from the library's file name alone, not its folder's path, so
// that a DOS machine and the host sharing a folder derive the same ones; a
// few letters of the base keep them readable and a hash of the whole name
// keeps siblings such as LIB.TFL and LIB.DAT apart. Header-only, so that
// the tests name these files exactly as both programs do.
#ifndef MORVANE_TOOL_SIDE_NAMES_H
#define MORVANE_TOOL_SIDE_NAMES_H

#include <stdint.h>

#include "util/dos_rules.h"

namespace side_names {

constexpr char kTemporary[] = "$$$";
constexpr char kBackup[] = "$$~";
// The longest side name: eight characters, a dot and three, and a zero.
constexpr uint8_t kSize = 13;

// Writes the side name of the library file `name` (`length` characters, no
// folder) with the extension `ext` into `out`, zero-terminated; returns its
// length. The caller makes sure `name` is one DOS could create.
inline uint8_t Make(const char* name, uint8_t length, const char* ext, char* out) {
  uint32_t hash = 2166136261u;  // FNV-1a over the upper-cased name
  uint8_t n = 0;
  bool in_base = true;
  for (uint8_t i = 0; i < length; ++i) {
    const char c = UpperLetter(name[i]);
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    in_base = in_base && c != '.';
    if (in_base && n < 3 && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) out[n++] = c;
  }
  // Five digits of 32 values: 25 bits of the hash, from its top.
  for (int8_t shift = 27; shift >= 7; shift = static_cast<int8_t>(shift - 5)) {
    out[n++] = "0123456789ABCDEFGHIJKLMNOPQRSTUV"[(hash >> shift) & 31];
  }
  out[n++] = '.';
  for (uint8_t i = 0; i < 3; ++i) out[n++] = ext[i];
  out[n] = '\0';
  return n;
}

}  // namespace side_names

#endif  // MORVANE_TOOL_SIDE_NAMES_H
