#ifndef MORVANE_CONSOLE_LINE_EDITOR_H
#define MORVANE_CONSOLE_LINE_EDITOR_H

#include <stdint.h>

#include "util/short_string.h"

// Reads one typed line of at most max_length characters, echoing at the
// cursor; returns it trimmed and leaves the cursor on the next line.
Str255 ReadLine(uint8_t max_length);

#endif  // MORVANE_CONSOLE_LINE_EDITOR_H
