#include "console/video_console.h"

#include "platform/platform.h"

using platform::Sys;

ConsoleState Console;

namespace {

constexpr uint16_t kRowBytes = 160;
constexpr uint16_t kPageBytes = 4096;

struct WindowSize {
  platform::TextWindow w;
  uint8_t width;
  uint8_t height;
};

WindowSize Window() {
  WindowSize s;
  s.w = Sys().GetTextWindow();
  s.width = static_cast<uint8_t>(s.w.right - s.w.left + 1);
  s.height = static_cast<uint8_t>(s.w.bottom - s.w.top + 1);
  return s;
}

uint16_t CellOffset(uint8_t screen_col, uint8_t screen_row) {
  return static_cast<uint16_t>(Console.screen_buffer + Console.write_page * kPageBytes +
                               screen_row * kRowBytes + screen_col * 2);
}

uint16_t CursorOffset() {
  const platform::TextWindow w = Sys().GetTextWindow();
  return CellOffset(static_cast<uint8_t>(w.left + Console.cursor_col - 1),
                    static_cast<uint8_t>(w.top + Console.cursor_row - 1));
}

void LineFeed() {
  const WindowSize s = Window();
  ++Console.cursor_row;
  if (Console.cursor_row > s.height) {
    Console.cursor_row = s.height;
    ScrollUp();
  }
}

// One cell at the cursor, which moves on and wraps.
void PutCell(uint8_t code) {
  Sys().StoreCell(Console.video_segment, CursorOffset(),
                  static_cast<uint16_t>(Console.current_attr << 8 | code));
  ++Console.cursor_col;
  const platform::TextWindow w = Sys().GetTextWindow();
  if (Console.cursor_col > w.right + 1) {
    Console.cursor_col = 1;
    LineFeed();
  }
}

}  // namespace

void ChooseVideoSegment() { Console.video_segment = Sys().BiosModeByte() == 7 ? 0xB000 : 0xB800; }

void InitConsole() {
  Console.startup_mode = Sys().GetVideoMode();
  Console.screen_buffer = 0;
  uint8_t col = 0;
  uint8_t row = 0;
  Sys().GetCursor(&col, &row);
  const platform::TextWindow w = Sys().GetTextWindow();
  Console.cursor_col = static_cast<uint8_t>(col - w.left + 1);
  Console.cursor_row = static_cast<uint8_t>(row - w.top + 1);
  Console.current_attr = 7;
  Console.cursor_follow = true;
  Console.write_page = 0;
  Console.display_page = 0;
  Sys().SelectDisplayPage(0);
  GotoXY(Console.cursor_col, Console.cursor_row);
}

void ResetTextMode() { Sys().SetTextMode(Console.startup_mode); }

void FillCells(uint16_t dest, uint16_t count, uint16_t cell) {
  Sys().FillCells(Console.video_segment, dest, count, cell);
}

void ClearWindow() {
  const WindowSize s = Window();
  const uint16_t cell = static_cast<uint16_t>(Console.current_attr << 8 | 0x20);
  for (uint8_t y = s.w.top; y <= s.w.bottom; ++y) FillCells(CellOffset(0, y), 80, cell);
  Console.cursor_col = 1;
  Console.cursor_row = 1;
  GotoXY(1, 1);
}

void ClearToEol() {
  const WindowSize s = Window();
  FillCells(CursorOffset(), static_cast<uint16_t>(s.width - Console.cursor_col + 1), kBlankCell);
}

void ScrollUp() {
  const platform::TextWindow w = Sys().GetTextWindow();
  for (uint8_t y = w.top; y < w.bottom; ++y) {
    Sys().MoveCells(Console.video_segment, CellOffset(0, y),
                    CellOffset(0, static_cast<uint8_t>(y + 1)), 80);
  }
  FillCells(CellOffset(0, w.bottom), 80, kBlankCell);
}

void GotoXY(uint8_t col, uint8_t row) {
  const WindowSize s = Window();
  if (col == 0) col = 1;
  if (col > s.width) col = s.width;
  if (row == 0) row = 1;
  if (row > s.height) row = s.height;
  Console.cursor_col = col;
  Console.cursor_row = row;
  if (Console.cursor_follow) {
    Sys().SetCursor(Console.write_page, static_cast<uint8_t>(s.w.left + col - 1),
                    static_cast<uint8_t>(s.w.top + row - 1));
  }
}

uint8_t WhereY() { return Console.cursor_row; }

bool LineFits(uint16_t length, uint8_t more_rows) {
  const WindowSize s = Window();
  return Console.cursor_row + length / s.width + 1 + more_rows <= s.height;
}

bool CursorRowBlank() {
  const platform::TextWindow w = Sys().GetTextWindow();
  const uint16_t row = CellOffset(0, static_cast<uint8_t>(w.top + Console.cursor_row - 1));
  for (uint16_t col = 0; col < 80; ++col) {
    const uint16_t cell =
        Sys().LoadCell(Console.video_segment, static_cast<uint16_t>(row + col * 2));
    if ((cell & 0xFF) != ' ') return false;
  }
  return true;
}

void SetColor(uint8_t attr) { Console.current_attr = attr; }

void PutChar(char ch) {
  const uint8_t code = static_cast<uint8_t>(ch);
  switch (code) {
    case 13:
      Console.cursor_col = 1;
      break;
    case 10:
      LineFeed();
      break;
    case 8:
      GotoXY(static_cast<uint8_t>(Console.cursor_col - 1), Console.cursor_row);
      break;
    case 7:
      Sys().StdOut("\a", 1);
      break;
    default:
      PutCell(code);
      break;
  }
  GotoXY(Console.cursor_col, Console.cursor_row);
}

void WriteStr(const Str255& text) {
  Console.cursor_follow = false;
  // What PutChar does, one run of glyphs up to the row's end at a time: on
  // a slow machine the text of each progress line cost more than copying
  // its member when every character went alone.
  const platform::TextWindow w = Sys().GetTextWindow();
  const auto last_col = static_cast<uint8_t>(w.right - w.left + 1);
  const uint8_t* chars = text.raw + 1;
  const uint8_t* const end = chars + text.Length();
  while (chars != end) {
    // The codes up to 13, the controls among them, go one by one.
    if (*chars <= 13) {
      PutChar(static_cast<char>(*chars++));
      continue;
    }
    const auto room = static_cast<uint16_t>(last_col - Console.cursor_col + 1);
    const auto left = static_cast<uint16_t>(end - chars);
    const uint16_t most = left < room ? left : room;
    uint16_t run = 1;
    while (run < most && chars[run] > 13) ++run;
    Sys().StoreCells(Console.video_segment, CursorOffset(), Console.current_attr, chars, run);
    chars += run;
    Console.cursor_col = static_cast<uint8_t>(Console.cursor_col + run);
    if (Console.cursor_col > last_col) {
      Console.cursor_col = 1;
      LineFeed();
    }
  }
  Console.cursor_follow = true;
  GotoXY(Console.cursor_col, Console.cursor_row);
}

void WriteStr(const char* text) { WriteStr(Str255::From(text)); }

void WriteCells(const Str255& text) {
  for (uint8_t i = 0; i < text.Length(); ++i) PutCell(text.Byte(i));
  GotoXY(Console.cursor_col, Console.cursor_row);
}

void WriteLine(const Str255& text) {
  Str255 line = text;
  line.Append('\r');
  line.Append('\n');
  WriteStr(line);
}

void WriteLine(const char* text) { WriteLine(Str255::From(text)); }

void ResetConsoleState() { Console = ConsoleState{}; }
