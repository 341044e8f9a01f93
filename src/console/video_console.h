// A console that writes character cells straight into the text-mode video
// buffer, with its own cursor, colour, wrap and scroll.
#ifndef MORVANE_CONSOLE_VIDEO_CONSOLE_H
#define MORVANE_CONSOLE_VIDEO_CONSOLE_H

#include <stdint.h>

#include "util/short_string.h"

constexpr uint16_t kBlankCell = 0x0720;

// The console's record: one for the whole run, all zero until InitConsole.
struct ConsoleState {
  uint16_t VideoSegment;  // 0xB000 in mode 7, else 0xB800
  uint16_t ScreenBuffer;  // offset of the first cell
  uint8_t StartupMode;    // the video mode InitConsole found
  uint8_t WritePage;      // the page written, 0
  uint8_t DisplayPage;    // the page shown, 0
  uint8_t CursorCol;      // 1-based in the window
  uint8_t CursorRow;      // 1-based in the window
  uint8_t CurrentAttr;
  bool CursorFollow;  // a cursor placement moves the hardware cursor too
};

extern ConsoleState Console;

// Picks the text buffer from the BIOS mode byte; runs before InitConsole.
void ChooseVideoSegment();
void InitConsole();
void ResetTextMode();
void ClearWindow();
void ClearToEol();
// Blanks `count` cells from the cursor on, which stays; within the row.
void ClearCells(uint16_t count);
void PutChar(char ch);
void WriteStr(const Str255& text);
// WriteStr of a text whose first `shown` characters (plain glyphs, within
// the row) the screen already holds from the cursor on: only the rest is
// written, and the hardware cursor is left for the caller to place (a
// progress text puts it back at the row's start).
void WriteStr(const Str255& text, uint8_t shown);
// With the cursor at column 1 of a row that holds `shown` glyphs from there
// on and blanks behind: the text's characters from `from` on, glyphs all,
// take their columns, and the cells a longer `shown` left behind the text
// are blanked; the column behind the text is the cursor's, the hardware
// cursor the caller's to place. False, and nothing written, when the cursor
// stands elsewhere or the text would not end within the row.
bool RewriteRow(const Str255& text, uint8_t from, uint8_t shown);
void WriteStr(const char* text);
// Every byte as the cell the screen draws for it, control codes included:
// text read from a file never moves the cursor, rings the bell or wipes
// what stands before it.
void WriteCells(const char* text, uint8_t length);
template <uint8_t Max>
void WriteCells(const ShortString<Max>& text) {
  WriteCells(text.Chars(), text.Length());
}
void WriteLine(const Str255& text);
void WriteLine(const char* text);
void GotoXY(uint8_t col, uint8_t row);
uint8_t WhereY();
// Whether WriteLine of `length` characters, and `more_rows` rows after it,
// fit from the cursor down without scrolling the window.
bool LineFits(uint16_t length, uint8_t more_rows);
// Whether the cursor's row holds nothing but blanks.
bool CursorRowBlank();
void SetColor(uint8_t attr);
void ScrollUp();
// dest is a byte offset into the text buffer.
void FillCells(uint16_t dest, uint16_t count, uint16_t cell);

// The console as before InitConsole: all zero.
void ResetConsole();

#endif  // MORVANE_CONSOLE_VIDEO_CONSOLE_H
