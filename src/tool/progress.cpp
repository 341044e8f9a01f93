#include "tool/progress.h"

#include "console/video_console.h"
#include "tool/library_format.h"

void ClearProgressLine() {
  GotoXY(1, WhereY());
  ClearToEol();
}

void ShowProgress(const Str255& text) {
  WriteStr(text);
  ClearToEol();
  GotoXY(1, WhereY());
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
  WriteCells(Str255::From(Library.Header.Description));
  WriteLine("");
  WriteStr("     Library author: ");
  WriteCells(Str255::From(Library.Header.Author));
  WriteLine("");
}
