#include "tool/progress.h"

#include "console/video_console.h"
#include "tool/library_format.h"

void ClearProgressLine() {
  GotoXY(1, WhereY());
  ClearToEol();
}

void ShowNextProgress(const Str255& text, uint8_t same, uint8_t* row, bool glyphs) {
  // *row: the length of the text the last call wrote, when the row holds
  // it from column 1 on, one cell per character, and blanks behind it; 0
  // when it wrapped, held a control code, or there was none.
  const uint8_t shown = *row;
  uint8_t now = text.Length();
  // Mostly only the new tail and what a longer text left behind it change:
  // on a slow machine, writing the text the general way cost each small
  // member a good part of its packing.
  if (!glyphs || shown == 0 || !RewriteRow(text, same, shown)) {
    const uint8_t line = WhereY();
    const bool from_start = Console.CursorCol == 1;
    WriteStr(text, 0);
    // A control code or a wrap would leave the cursor short of this
    // column, or on another row.
    if (!from_start || Console.CursorRow != line || Console.CursorCol != now + 1) now = 0;
    ClearToEol();
  }
  GotoXY(1, WhereY());
  *row = now;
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
