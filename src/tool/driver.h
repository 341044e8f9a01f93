#ifndef MORVANE_TOOL_DRIVER_H
#define MORVANE_TOOL_DRIVER_H

#include "tool/io_guard.h"
#include "util/short_string.h"

extern Str255 LibName;
extern Str255 DirName;
extern File LibFile;
extern bool ShowUsage;

// The whole run; never returns.
[[noreturn]] void MorvaneMain();
void RunOperation();

#endif  // MORVANE_TOOL_DRIVER_H
