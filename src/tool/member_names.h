#ifndef MORVANE_TOOL_MEMBER_NAMES_H
#define MORVANE_TOOL_MEMBER_NAMES_H

#include "util/short_string.h"

// A name DOS accepts as one file in a directory: 1 to 8 characters, an
// optional dot with 1 to 3 more, no character DOS forbids, no device name.
bool IsPlainDosName(const Str255& name);

#endif  // MORVANE_TOOL_MEMBER_NAMES_H
