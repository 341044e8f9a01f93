#ifndef MORVANE_UTIL_SWITCHES_H
#define MORVANE_UTIL_SWITCHES_H

#include "util/short_string.h"

// Whether a command such as "-x" is given: an argument that is the command
// itself, ignoring case, wherever it stands, unless the argument before it
// contains "Exec" or "Disp". Text inside a name never counts: C:\OLD-XMAS is
// a directory, not a request to unpack over it.
bool SwitchGiven(Str255 sw);

// Whether `arg` is one of the commands "-x", "/x", "-r", "/r", in any case.
bool IsCommandWord(const Str255& arg);

#endif  // MORVANE_UTIL_SWITCHES_H
