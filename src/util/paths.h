#ifndef MORVANE_UTIL_PATHS_H
#define MORVANE_UTIL_PATHS_H

#include "util/short_string.h"

// Set by CheckFilesExist, read by the mode selection.
extern bool FilesFound;

Str255 NormalizeDirPath(bool with_backslash, Str255 path);
bool IsDirectory(Str255 path);
void MakePath(Str255 path, bool restore_dir);
void CheckFilesExist(Str255 mask);

void ResetPathsState();

#endif  // MORVANE_UTIL_PATHS_H
