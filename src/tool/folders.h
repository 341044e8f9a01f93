// The run's directory as a folder: whether it is one, making its levels,
// whether it holds files; through io_guard's operations, each leaving a
// failed look pending as one at the run's directory (DirName).
#ifndef MORVANE_TOOL_FOLDERS_H
#define MORVANE_TOOL_FOLDERS_H

#include "util/short_string.h"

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
//   walk, and so does a failure to go back: that failure is left pending.
void MakePath(const Str255& path, bool restore_dir);

// Whether `mask` matches at least one ordinary file (not hidden, system or
// a directory; read-only ones count); a failed listing is left pending, as
// one of the run's directory.
bool HoldsFiles(const Str255& mask);

#endif  // MORVANE_TOOL_FOLDERS_H
