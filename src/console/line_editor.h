// The one place where the program reads the keyboard: a line typed at a
// prompt, with printable characters, Backspace and Enter and nothing else.
#ifndef MORVANE_CONSOLE_LINE_EDITOR_H
#define MORVANE_CONSOLE_LINE_EDITOR_H

#include <stdint.h>

#include "util/short_string.h"

// Reads one typed line of at most max_length characters, echoing at the
// cursor; returns it trimmed and leaves the cursor on the next line. The
// break key, or input that ends before Enter, stops the run with code 255.
Str255 ReadLine(uint8_t max_length);

#endif  // MORVANE_CONSOLE_LINE_EDITOR_H
