#ifndef MORVANE_TOOL_MEMBER_NAMES_H
#define MORVANE_TOOL_MEMBER_NAMES_H

#include "util/short_string.h"

// A name DOS accepts as one file in a directory: 1 to 8 characters, an
// optional dot with 1 to 3 more, no character DOS forbids, no device name.
bool IsPlainDosName(const Str255& name);

// Whether the part before the dot is a DOS device (CON, NUL, COM1, ...),
// which DOS opens whatever extension follows.
bool NamesDevice(const Str255& name);

// A name as a message line shows it: control codes would move the cursor or
// ring the bell instead of showing, so they appear as <XX>.
Str255 ShownName(const Str255& name);

#endif  // MORVANE_TOOL_MEMBER_NAMES_H
