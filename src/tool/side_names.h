// Where a creation keeps the files beside its library: the temporary it
// writes, and, where rename cannot replace (DOS), the old library set
// aside. Each lies under the library's own file name in a folder of its
// own beside the library, so that no two library names of one folder can
// ever share one: the name is the library's, and only the folder differs.
// Any name a DOS file can have in the library's folder, it can have there
// too, and DOS renames across folders of one drive. Made from the file name
// alone, not the folder's path, so that a DOS machine and the host sharing
// a folder derive the same ones. Header-only, so that the tests name these
// files exactly as both programs do.
#ifndef MORVANE_TOOL_SIDE_NAMES_H
#define MORVANE_TOOL_SIDE_NAMES_H

#include <stdint.h>

#include "util/dos_rules.h"

namespace side_names {

// The folders, each an 8.3 name, as the library's folder holds them.
constexpr char kTemporaryFolder[] = "MORVANE.$$$";
constexpr char kBackupFolder[] = "MORVANE.$$~";
// The extension of an earlier version's temporary, and that name's size
// with its zero.
constexpr char kTemporary[] = "$$$";
constexpr uint8_t kSize = 13;
// What a side name adds to the library's path: the folder and a backslash.
constexpr uint8_t kFolderLength = 12;

// The temporary's name of earlier versions: a few letters of the library's
// base and five digits of a 25-bit hash of its name, with the extension
// `ext` ("$$$"), written zero-terminated into `out` (13 bytes); returns its
// length. Two library names can share it, so such a file is only ever
// cleared away as a leftover, never taken for a library.
inline uint8_t LegacyName(const char* name, uint8_t length, const char* ext, char* out) {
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

// Whether the `length` characters at `name` end in an extension that only
// the program's own side files and folders carry ("$$$", "$$~"), in any
// version: no library is ever made under such a name.
inline bool HasSideExtension(const char* name, uint8_t length) {
  return length >= 4 && name[length - 4] == '.' && name[length - 3] == '$' &&
         name[length - 2] == '$' && (name[length - 1] == '$' || name[length - 1] == '~');
}

}  // namespace side_names

#endif  // MORVANE_TOOL_SIDE_NAMES_H
