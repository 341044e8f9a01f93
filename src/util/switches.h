#ifndef MORVANE_UTIL_SWITCHES_H
#define MORVANE_UTIL_SWITCHES_H

#include "util/short_string.h"

// Whether a command such as "-x" appears among the arguments.
bool SwitchGiven(Str255 sw);

#endif  // MORVANE_UTIL_SWITCHES_H
