// A console that writes character cells straight into the text-mode video
// buffer, with its own cursor, colour, wrap and scroll.
#ifndef MORVANE_CONSOLE_VIDEO_CONSOLE_H
#define MORVANE_CONSOLE_VIDEO_CONSOLE_H

#include <stdint.h>

#include "util/short_string.h"

constexpr uint16_t kBlankCell = 0x0720;

struct ConsoleState {
  uint16_t video_segment;  // VideoSegment: 0xB000 in mode 7, else 0xB800
  uint16_t screen_buffer;  // ScreenBuffer: offset of the first cell
  uint8_t startup_mode;    // StartupMode
  uint8_t write_page;      // WritePage
  uint8_t display_page;    // DisplayPage
  uint8_t cursor_col;      // CursorCol, 1-based in the window
  uint8_t cursor_row;      // CursorRow, 1-based in the window
  uint8_t current_attr;    // CurrentAttr
  bool cursor_follow;      // CursorFollow
};

extern ConsoleState Console;

// Picks the text buffer from the BIOS mode byte; runs before InitConsole.
void ChooseVideoSegment();
void InitConsole();
void ResetTextMode();
void ClearWindow();
void ClearToEol();
void PutChar(char ch);
void WriteStr(const Str255& text);
void WriteStr(const char* text);
// Every byte as the cell the screen draws for it, control codes included:
// text read from a file never moves the cursor, rings the bell or wipes
// what stands before it.
void WriteCells(const Str255& text);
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

void ResetConsoleState();

#endif  // MORVANE_CONSOLE_VIDEO_CONSOLE_H
