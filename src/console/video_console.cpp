/*
 * Draws text by storing glyph and attribute pairs in video memory through the platform layer, and
 * keeps its own cursor in Console, 1-based within the text window. ChooseVideoSegment and
 * InitConsole must run before anything is drawn. Text goes out cell by cell or in runs; both ways
 * wrap at the right edge and share LineFeed, which scrolls at the bottom. GotoXY clamps the stored
 * cursor and, while CursorFollow is set, brings the hardware cursor to it.
 */
#include "console/video_console.h"

#include "platform/platform.h"

using platform::Sys;

ConsoleState Console;

namespace {

// 80 cells of two bytes each.
constexpr uint16_t kRowBytes = 160;
constexpr uint16_t kPageBytes = 4096;

struct WindowSize {
  platform::TextWindow w;
  uint8_t width;
  uint8_t height;
};

// The window's edges are inclusive and count from 0, hence the + 1: columns 0 to 79 give a width
// of 80. It is asked of the platform anew on each call.
WindowSize Window() {
  WindowSize s;
  s.w = Sys().GetTextWindow();
  s.width = static_cast<uint8_t>(s.w.right - s.w.left + 1);
  s.height = static_cast<uint8_t>(s.w.bottom - s.w.top + 1);
  return s;
}

// Takes screen positions counted from 0, not the window's. On page 0 with ScreenBuffer 0, column 8
// of row 1 is 160 + 16 = byte 176.
uint16_t CellOffset(uint8_t screen_col, uint8_t screen_row) {
  return static_cast<uint16_t>(Console.ScreenBuffer + Console.WritePage * kPageBytes +
                               screen_row * kRowBytes + screen_col * 2);
}

uint16_t CursorOffset() {
  const platform::TextWindow w = Sys().GetTextWindow();
  return CellOffset(static_cast<uint8_t>(w.left + Console.CursorCol - 1),
                    static_cast<uint8_t>(w.top + Console.CursorRow - 1));
}

// Moves down only; the column stays, so a new line needs a carriage return as well. On the last
// row the cursor stays and the text moves up instead.
void LineFeed() {
  const WindowSize s = Window();
  ++Console.CursorRow;
  if (Console.CursorRow > s.height) {
    Console.CursorRow = s.height;
    ScrollUp();
  }
}

// One cell at the cursor, which moves on and wraps.
void PutCell(uint8_t code) {
  // The attribute is the high byte and the glyph the low one: attribute 7 and 'A' (0x41) make
  // 0x0741.
  Sys().StoreCell(Console.VideoSegment, CursorOffset(),
                  static_cast<uint16_t>(Console.CurrentAttr << 8 | code));
  ++Console.CursorCol;
  const platform::TextWindow w = Sys().GetTextWindow();
  // The wrap comes as soon as the last column is filled, not with the next character, so 80
  // characters from column 1 leave the cursor on the row below.
  if (Console.CursorCol > w.right + 1) {
    Console.CursorCol = 1;
    LineFeed();
  }
}

}  // namespace

void ChooseVideoSegment() { Console.VideoSegment = Sys().BiosModeByte() == 7 ? 0xB000 : 0xB800; }

// Takes over the hardware cursor's position, so that output goes on where it stood. CursorFollow
// must be set before the closing GotoXY, or that call would move only the stored cursor.
void InitConsole() {
  Console.StartupMode = Sys().GetVideoMode();
  Console.ScreenBuffer = 0;
  uint8_t col = 0;
  uint8_t row = 0;
  Sys().GetCursor(&col, &row);
  const platform::TextWindow w = Sys().GetTextWindow();
  Console.CursorCol = static_cast<uint8_t>(col - w.left + 1);
  Console.CursorRow = static_cast<uint8_t>(row - w.top + 1);
  Console.CurrentAttr = 7;
  Console.CursorFollow = true;
  Console.WritePage = 0;
  Console.DisplayPage = 0;
  Sys().SelectDisplayPage(0);
  GotoXY(Console.CursorCol, Console.CursorRow);
}

// Needs the StartupMode that InitConsole stores; before that it would ask for mode 0.
void ResetTextMode() { Sys().SetTextMode(Console.StartupMode); }

void FillCells(uint16_t dest, uint16_t count, uint16_t cell) {
  Sys().FillCells(Console.VideoSegment, dest, count, cell);
}

void ClearWindow() {
  const WindowSize s = Window();
  const uint16_t cell = static_cast<uint16_t>(Console.CurrentAttr << 8 | 0x20);
  // Fills in the current colour, unlike ClearCells and ScrollUp, whose blanks have attribute 7.
  for (uint8_t y = s.w.top; y <= s.w.bottom; ++y) FillCells(CellOffset(0, y), 80, cell);
  Console.CursorCol = 1;
  Console.CursorRow = 1;
  GotoXY(1, 1);
}

void ClearToEol() {
  const WindowSize s = Window();
  // Counts the cursor's own cell: at column 9 of 80 it blanks 72.
  ClearCells(static_cast<uint16_t>(s.width - Console.CursorCol + 1));
}

void ClearCells(uint16_t count) { FillCells(CursorOffset(), count, kBlankCell); }

void ScrollUp() {
  const platform::TextWindow w = Sys().GetTextWindow();
  // Whole rows lie one after another: the rows below the top move up in one
  // go, which a slow machine pays once per line written at the bottom.
  Sys().MoveCells(Console.VideoSegment, CellOffset(0, w.top),
                  CellOffset(0, static_cast<uint8_t>(w.top + 1)),
                  static_cast<uint16_t>((w.bottom - w.top) * 80));
  // Blanked after the move, which has by then copied the old last row up.
  FillCells(CellOffset(0, w.bottom), 80, kBlankCell);
}

void GotoXY(uint8_t col, uint8_t row) {
  const WindowSize s = Window();
  // A Backspace at column 1 asks for column 0 and so stays where it is, without going back to the
  // row above.
  if (col == 0) col = 1;
  if (col > s.width) col = s.width;
  if (row == 0) row = 1;
  if (row > s.height) row = s.height;
  Console.CursorCol = col;
  Console.CursorRow = row;
  if (Console.CursorFollow) {
    Sys().SetCursor(Console.WritePage, static_cast<uint8_t>(s.w.left + col - 1),
                    static_cast<uint8_t>(s.w.top + row - 1));
  }
}

uint8_t WhereY() { return Console.CursorRow; }

bool LineFits(uint16_t length, uint8_t more_rows) {
  const WindowSize s = Window();
  // A text as long as the row takes an extra row through the wrap: from row 20 of 25, 80
  // characters and 2 more rows need 20 + 1 + 1 + 2 = 24. The cursor's column is not counted, so
  // the line is taken to start at column 1.
  return Console.CursorRow + length / s.width + 1 + more_rows <= s.height;
}

bool CursorRowBlank() {
  const platform::TextWindow w = Sys().GetTextWindow();
  const uint16_t row = CellOffset(0, static_cast<uint8_t>(w.top + Console.CursorRow - 1));
  for (uint16_t col = 0; col < 80; ++col) {
    const uint16_t cell =
        Sys().LoadCell(Console.VideoSegment, static_cast<uint16_t>(row + col * 2));
    // Compares the glyph byte alone, so a space in any colour counts as blank.
    if ((cell & 0xFF) != ' ') return false;
  }
  return true;
}

void SetColor(uint8_t attr) { Console.CurrentAttr = attr; }

void PutChar(char ch) {
  const uint8_t code = static_cast<uint8_t>(ch);
  switch (code) {
    case 13:
      Console.CursorCol = 1;
      break;
    case 10:
      LineFeed();
      break;
    case 8:
      // Only moves left; erasing takes "\b \b", as the line editor writes it.
      GotoXY(static_cast<uint8_t>(Console.CursorCol - 1), Console.CursorRow);
      break;
    case 7:
      Sys().StdOut("\a", 1);
      break;
    default:
      PutCell(code);
      break;
  }
  GotoXY(Console.CursorCol, Console.CursorRow);
}

void WriteStr(const Str255& text) {
  WriteStr(text, 0);
  GotoXY(Console.CursorCol, Console.CursorRow);
}

void WriteStr(const Str255& text, uint8_t shown) {
  // Keeps the PutChar calls below from moving the hardware cursor for each control code.
  Console.CursorFollow = false;
  Console.CursorCol = static_cast<uint8_t>(Console.CursorCol + shown);
  // What PutChar does, one run of glyphs up to the row's end at a time: on
  // a slow machine the text of each progress line cost more than copying
  // its member when every character went alone.
  const platform::TextWindow w = Sys().GetTextWindow();
  const auto last_col = static_cast<uint8_t>(w.right - w.left + 1);
  // The characters start at raw + 1. `shown` must not exceed the length, as the loop ends only
  // when chars meets end.
  const uint8_t* chars = text.raw + 1 + shown;
  const uint8_t* const end = text.raw + 1 + text.Length();
  while (chars != end) {
    // The codes up to 13, the controls among them, go one by one.
    if (*chars <= 13) {
      PutChar(static_cast<char>(*chars++));
      continue;
    }
    // At least one, and no more than the row has columns from the cursor on.
    const uint8_t* const run = chars;
    // At column 9 of 80 this is 72, so a longer run is cut there and the rest goes on after the
    // wrap.
    const auto room = static_cast<uint8_t>(last_col + 1 - Console.CursorCol);
    const uint8_t* const stop = end - chars > room ? chars + room : end;
    while (++chars != stop && *chars > 13) {
    }
    const auto count = static_cast<uint8_t>(chars - run);
    Sys().StoreCells(Console.VideoSegment, CursorOffset(), Console.CurrentAttr, run, count);
    Console.CursorCol = static_cast<uint8_t>(Console.CursorCol + count);
    if (Console.CursorCol > last_col) {
      Console.CursorCol = 1;
      LineFeed();
    }
  }
  // Set again without placing the hardware cursor; the WriteStr for whole texts does that with one
  // GotoXY.
  Console.CursorFollow = true;
}

bool RewriteRow(const Str255& text, uint8_t from, uint8_t shown) {
  const uint8_t length = text.Length();
  // A text of the full width is refused too, since the cursor must still have a column behind it.
  // `from` must not exceed the length, or the count of cells below would wrap around.
  if (Console.CursorCol != 1 || length >= Window().width) return false;
  Sys().StoreCells(Console.VideoSegment, static_cast<uint16_t>(CursorOffset() + from * 2),
                   Console.CurrentAttr, text.raw + 1 + from, static_cast<uint16_t>(length - from));
  Console.CursorCol = static_cast<uint8_t>(length + 1);
  // Blanks from the cursor, which therefore has to be moved first. With length 10, from 6 and
  // shown 12, four glyphs are stored, the cursor goes to column 11 and two cells are blanked.
  if (shown > length) ClearCells(shown - length);
  return true;
}

void WriteStr(const char* text) { WriteStr(Str255::From(text)); }

void WriteCells(const char* text, uint8_t length) {
  // Goes through PutCell and not PutChar, so byte 10 is drawn as a glyph; a long text still wraps
  // and may scroll.
  for (uint8_t i = 0; i < length; ++i) PutCell(static_cast<uint8_t>(text[i]));
  GotoXY(Console.CursorCol, Console.CursorRow);
}

// The line end is added to a copy and goes out with the text in one WriteStr, so the hardware
// cursor moves once.
void WriteLine(const Str255& text) {
  Str255 line = text;
  line.Append('\r');
  line.Append('\n');
  WriteStr(line);
}

void WriteLine(const char* text) { WriteLine(Str255::From(text)); }

// The screen is not touched, and with CursorFollow false again GotoXY moves only the stored cursor
// until InitConsole.
void ResetConsole() { Console = ConsoleState{}; }
