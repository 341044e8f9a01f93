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
// What a side name adds to the library's path: the folder and a backslash.
constexpr uint8_t kFolderLength = 12;

// Whether the `length` characters at `name` end in an extension that only
// the program's own side files and folders carry ("$$$", "$$~"), in any
// version: no library is ever made under such a name.
inline bool HasSideExtension(const char* name, uint8_t length) {
  return length >= 4 && name[length - 4] == '.' && name[length - 3] == '$' &&
         name[length - 2] == '$' && (name[length - 1] == '$' || name[length - 1] == '~');
}

}  // namespace side_names

#endif  // MORVANE_TOOL_SIDE_NAMES_H
