#ifndef MORVANE_UTIL_SWITCHES_H
#define MORVANE_UTIL_SWITCHES_H

#include "util/short_string.h"

// Whether a command such as "-x" appears among the arguments: anywhere inside
// any argument, ignoring case, unless the argument before contains "Exec" or
// "Disp". Where "/" separates paths, a switch that begins with "/" counts only
// as a whole argument, so that a path such as /tmp/xfer is no command.
bool SwitchGiven(Str255 sw);

#endif  // MORVANE_UTIL_SWITCHES_H
