// Checking and preparing the directory argument: DOS path texts, tested and
// made through the platform's directory services.
#ifndef MORVANE_UTIL_PATHS_H
#define MORVANE_UTIL_PATHS_H

#include "util/short_string.h"

// Set by CheckFilesExist, read by the mode selection. Like LookupError, an
// answer of the call that sets it, which every reader makes first.
extern bool FilesFound;
// Set by IsDirectory and CheckFilesExist to the platform's code of their
// look (0 for a yes), so that a look that failed (no free handle) is told
// from a plain no.
extern uint16_t LookupError;

// The run of backslashes at the end becomes exactly one (`with_backslash`)
// or none. Where "/" separates paths it counts as a backslash here, and in
// the two operations below.
void NormalizeDir(bool with_backslash, Str255* path);
inline Str255 NormalizeDirPath(bool with_backslash, Str255 path) {
  NormalizeDir(with_backslash, &path);
  return path;
}

// Whether `path` names an existing directory (a drive's root included).
bool IsDirectory(const Str255& path);

// Makes every missing directory along `path`, from the drive's root down;
// with `restore_dir` the current drive and its directory are as before when
// it returns. Reports nothing: the caller asks IsDirectory afterwards.
//
// Two forms the walk was not made for:
// - More levels than the level table holds (20 backslashes once expanded,
//   the root's included): the levels the table holds are walked and nothing
//   deeper is made, so the directory test of the whole path then fails
//   unless it already existed.
// - A drive letter and colon directly followed by a name (C:NAME): the name
//   is taken relative to that drive's current directory, as DOS itself reads
//   it, so only the levels of the named path are made; with `restore_dir`
//   that drive's directory is set back as well, so that the same text still
//   names the directory made. A drive that does not exist makes nothing.
// - A folder that cannot be read (an answer other than "missing") stops the
//   walk, and so does a failure to go back: LookupError holds its code,
//   0 otherwise.
void MakePath(const Str255& path, bool restore_dir);

// Sets FilesFound: whether `mask` matches at least one ordinary file (not
// hidden, system or a directory; read-only ones count).
void CheckFilesExist(const Str255& mask);

#endif  // MORVANE_UTIL_PATHS_H
