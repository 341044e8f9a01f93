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
  if (Console.cursor_col != 1 || !CursorRowBlank()) WriteLine("");
  ClearToEol();
}

void WriteHeaderLines() {
  Str255 line;
  line.Assign("Library description: ");
  line.Append(Header.description);
  WriteLine(line);
  line.Assign("     Library author: ");
  line.Append(Header.author);
  WriteLine(line);
}
