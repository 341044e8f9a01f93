// The progress line that creation and extraction share: transient texts that
// overwrite one another in place, and the lines that show a library's header.
#ifndef MORVANE_TOOL_PROGRESS_H
#define MORVANE_TOOL_PROGRESS_H

#include "util/short_string.h"

// Leaves the cursor at column 1 of a blank progress row.
void ClearProgressLine();
// Writes a transient text of a loop's run of them, which the next one
// overwrites; what a longer earlier text left on the row is erased, and the
// cursor ends at column 1 of the row. The first `same` characters are those
// of the text before it; `*row` (0 before the first) carries from one call
// to the next what the row holds, so that nothing it already shows is
// written again. Nothing else may write on the screen in between. With
// `glyphs`, the characters behind the first `same` hold no control code.
void ShowNextProgress(const Str255& text, uint8_t same, uint8_t* row, bool glyphs = false);
// Leaves the cursor at column 1 of a blank row below anything the cursor's
// row shows, for a line written at the hardware cursor (the I/O error
// report), which must not mix with a progress text.
void StartOwnRow();
// "Library description: ..." and "     Library author: ..." of the header.
void WriteHeaderLines();
// `label` and `text`, then `tail`, as one line: the names an operation
// shows before it begins ("Library filename: " and LibName).
void WriteNamed(const char* label, const Str255& text, const char* tail = "");

#endif  // MORVANE_TOOL_PROGRESS_H
