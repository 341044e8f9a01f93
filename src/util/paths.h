// DOS path texts: separators and the directory argument's trailing
// backslash. Text alone; the folders themselves are tool/folders.h's.
#ifndef MORVANE_UTIL_PATHS_H
#define MORVANE_UTIL_PATHS_H

#include "util/short_string.h"

// Whether `c` separates the levels of a path: a backslash, and "/" where
// the platform says so.
bool Separates(char c);
bool EndsInSeparator(const Str255& s);

// The run of backslashes at the end becomes exactly one (`with_backslash`)
// or none. Where "/" separates paths it counts as a backslash here, and in
// the folder walk (tool/folders.h).
void NormalizeDir(bool with_backslash, Str255* path);
inline Str255 NormalizeDirPath(bool with_backslash, Str255 path) {
  NormalizeDir(with_backslash, &path);
  return path;
}

#endif  // MORVANE_UTIL_PATHS_H
