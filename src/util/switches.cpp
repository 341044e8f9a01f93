#include "util/switches.h"

bool SwitchGiven(Str255) { return false; }
