#include "tool/progress.h"

#include "console/video_console.h"
#include "tool/library_format.h"

void ClearProgressLine() {
  GotoXY(1, WhereY());
  ClearToEol();
}

void ShowNextProgress(const Str255& text, uint8_t same, uint8_t* row) {
  // *row: the length of the text the last call wrote, when the row holds
  // it from column 1 on, one cell per character, and blanks behind it; 0
  // when it wrapped, held a control code, or there was none.
  const uint8_t shown = *row;
  const uint8_t skip = same < shown ? same : shown;
  const uint8_t line = WhereY();
  const bool from_start = Console.CursorCol == 1;
  WriteStr(text, skip);
  // A control code or a wrap would leave the cursor short of this column,
  // or on another row.
  const bool plain =
      from_start && Console.CursorRow == line && Console.CursorCol == text.Length() + 1;
  if (shown != 0 && plain) {
    // Behind the longer of the two texts the row is blank already.
    if (shown > text.Length()) ClearCells(static_cast<uint16_t>(shown - text.Length()));
  } else {
    ClearToEol();
  }
  GotoXY(1, WhereY());
  *row = plain ? text.Length() : 0;
}

void StartOwnRow() {
  if (Console.CursorCol != 1 || !CursorRowBlank()) WriteLine("");
  ClearToEol();
}

void WriteNamed(const char* label, const Str255& text, const char* tail) {
  Str255 line;
  line.Assign(label);
  line.Append(text);
  line.Append(tail);
  WriteLine(line);
}

// The texts come from a file, whatever bytes it holds: shown as cells, they
// never move the cursor or wipe the label.
void WriteHeaderLines() {
  WriteStr("Library description: ");
  WriteCells(Library.Header.Description);
  WriteLine("");
  WriteStr("     Library author: ");
  WriteCells(Library.Header.Author);
  WriteLine("");
}
