#include "util/paths.h"

bool FilesFound = false;

Str255 NormalizeDirPath(bool, Str255 path) { return path; }
bool IsDirectory(Str255) { return false; }
void MakePath(Str255, bool) {}
void CheckFilesExist(Str255) { FilesFound = false; }
void ResetPathsState() { FilesFound = false; }
