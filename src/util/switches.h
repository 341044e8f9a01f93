#ifndef MORVANE_UTIL_SWITCHES_H
#define MORVANE_UTIL_SWITCHES_H

#include "util/short_string.h"

// Whether a command such as "-x" is given: an argument that is the command
// itself, ignoring case, wherever it stands, unless the argument before it
// contains "Exec" or "Disp". Text inside a name never counts: C:\OLD-XMAS is
// a directory, not a request to unpack over it.
bool SwitchGiven(const char* sw, uint8_t length);
inline bool SwitchGiven(const Str255& sw) { return SwitchGiven(sw.Chars(), sw.Length()); }

// Whether `arg` is one of the commands "-x", "/x", "-r", "/r", in any case.
bool IsCommandWord(const Str255& arg);

// Argument `index` in upper case, as the commands and names are read.
Str255 UpperArg(uint8_t index);

// Whether argument `index` (1 or later) stands right behind one that holds
// "Exec" or "Disp", in any case: it is that option's value, never a command.
bool FollowsExecOrDisp(uint8_t index);

// Whether `arg` is written as a command is, beginning with "-" or "/". No
// member name can begin so, and an argument that does is never taken for a
// name: "-xv" is a mistyped command, not a member to look for.
bool LooksLikeCommand(const Str255& arg);

#endif  // MORVANE_UTIL_SWITCHES_H
