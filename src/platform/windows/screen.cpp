#include "platform/windows/screen.h"

#include "platform/pc/cp437.h"

namespace win {

namespace {

bool IsBlank(uint8_t code) { return pc::Cp437Glyph(code) == L' '; }

bool SameCodes(const uint8_t* a, const uint8_t* b, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Text of the program's own output: control codes stay controls (a line
// end is a line end), every other code is its glyph.
wchar_t OutputChar(uint8_t c) {
  return c < 0x20 ? static_cast<wchar_t>(c) : static_cast<wchar_t>(pc::Cp437Glyph(c));
}

}  // namespace

void Screen::Start(HANDLE out) {
  out_handle_ = out;
  for (auto& row : shadow_) {
    for (uint32_t& cell : row) cell = kUnknown;
  }
  prompt_.keeps_scrolled = false;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
    out_.sink = Sink{out, true};
    // A window too small for the page would cut it; it gets the rows one
    // after another instead.
    output_ = WindowFits() ? Output::kGrid : Output::kTeletype;
    return;
  }
  output_ = Output::kPlain;
  out_.sink = Sink{out, false};
}

bool Screen::WindowFits() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_handle_, &info)) return output_ == Output::kGrid;
  const int cols = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return cols >= kCols && rows >= kRows && info.dwSize.X >= kCols && info.dwSize.Y >= kRows;
}

void Screen::SetCursor(uint8_t page, uint8_t col, uint8_t row) {
  buffer_.SetCursor(page, col, row);
  taken_ = true;
  Update();
}

void Screen::GetCursor(uint8_t* col, uint8_t* row) const {
  *col = buffer_.CursorCol();
  *row = buffer_.CursorRow();
}

uint16_t Screen::CursorRowOnScreen() const {
  return buffer_.CursorRow() < kRows ? buffer_.CursorRow() : kRows - 1;
}

void Screen::SetTextMode(uint8_t mode) {
  taken_ = true;
  if (output_ != Output::kGrid) {
    // The reset wipes the screen: what the run wrote on it is printed first.
    PrintRest(&out_);
    if (prompt_.live_row >= 0) RowsUpTo(&prompt_, static_cast<uint16_t>(prompt_.live_row + 1));
    buffer_.SetMode(mode);
    Transcript* both[] = {&out_, &prompt_};
    for (Transcript* t : both) {
      t->printed = 0;
      t->live_row = -1;
      t->live_length = 0;
    }
    return;
  }
  buffer_.SetMode(mode);
  Update();
}

void Screen::MoveCells(uint16_t to, uint16_t from, uint16_t count) {
  // Row 1 copied over row 0 is the first step of a scroll: row 0 leaves the
  // screen and, unless printed already, goes out now.
  if (output_ != Output::kGrid && count > 0 && to == PageBase() && from == PageBase() + kCols * 2) {
    ScrolledOff(&out_);
    if (prompt_.sink.handle != INVALID_HANDLE_VALUE) ScrolledOff(&prompt_);
  }
  buffer_.Move(to, from, count);
}

void Screen::TeletypeChar(uint8_t ch) {
  uint16_t blank = 0;
  switch (buffer_.Teletype(ch, &blank)) {
    case pc::VideoBuffer::Teletyped::kBell:
      if (output_ == Output::kGrid) ++bells_;
      break;
    case pc::VideoBuffer::Teletyped::kScroll:
      for (uint16_t r = 0; r + 1 < kRows; ++r) {
        MoveCells(static_cast<uint16_t>(PageBase() + r * kCols * 2),
                  static_cast<uint16_t>(PageBase() + (r + 1) * kCols * 2), kCols);
      }
      buffer_.Fill(static_cast<uint16_t>(PageBase() + (kRows - 1) * kCols * 2), kCols, blank);
      break;
    case pc::VideoBuffer::Teletyped::kMoved:
      break;
  }
}

void Screen::Teletype(const char* text, uint16_t count) {
  taken_ = true;
  for (uint16_t i = 0; i < count; ++i) TeletypeChar(static_cast<uint8_t>(text[i]));
  Update();
}

void Screen::StdOut(const char* text, uint16_t count) {
  if (output_ == Output::kGrid) {
    if (taken_) {
      // Standard output is the screen device: it writes at the hardware
      // cursor, as the BIOS teletype does.
      Teletype(text, count);
      return;
    }
    // Nothing of the screen is there yet: a line such as the version stays
    // on the console as printed, below what was there before.
    wchar_t line[256];
    uint16_t n = 0;
    for (uint16_t i = 0; i < count && n < 256; ++i)
      line[n++] = OutputChar(static_cast<uint8_t>(text[i]));
    EmitText(out_.sink, line, n);
    return;
  }
  // The rows written before the text come first: those above the cursor and,
  // when the text ends a line, the cursor's row if it holds anything.
  bool ends_line = false;
  for (uint16_t i = 0; i < count; ++i) ends_line = ends_line || text[i] == '\n';
  uint16_t end = buffer_.CursorRow();
  if (ends_line && end < kRows && RowLength(end, 0) > 0) ++end;
  RowsUpTo(&out_, end);
  wchar_t line[256];
  uint16_t n = 0;
  for (uint16_t i = 0; i < count && n < 256; ++i)
    line[n++] = OutputChar(static_cast<uint8_t>(text[i]));
  EmitText(out_.sink, line, n);
}

void Screen::Update() {
  if (output_ == Output::kGrid) {
    Present();
  } else if (output_ == Output::kTeletype) {
    const uint16_t row = CursorRowOnScreen();
    if (out_.printed < row) RowsUpTo(&out_, row);
  }
}

void Screen::AwaitingKey() {
  switch (output_) {
    case Output::kGrid:
      Present();
      break;
    case Output::kTeletype:
      ShowLive(&out_);
      break;
    case Output::kPlain:
      if (!prompt_tried_) {
        prompt_tried_ = true;
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info)) {
          prompt_.sink = Sink{console, true};
        } else if (console != INVALID_HANDLE_VALUE) {
          CloseHandle(console);
        }
      }
      if (prompt_.sink.handle != INVALID_HANDLE_VALUE) ShowLive(&prompt_);
      break;
  }
}

void Screen::Finish() {
  if (output_ != Output::kGrid) {
    PrintRest(&out_);
    if (prompt_.live_row >= 0) RowsUpTo(&prompt_, static_cast<uint16_t>(prompt_.live_row + 1));
    return;
  }
  if (taken_) Present();
}

void Screen::ToTeletype() {
  // The rows above the cursor are on the console already, as the grid
  // drew them; the rest follows as text.
  output_ = Output::kTeletype;
  out_.printed = CursorRowOnScreen();
  out_.live_row = -1;
  out_.live_length = 0;
}

void Screen::TakePlace() {
  placed_ = true;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_handle_, &info)) return;
  // Line ends move the console on as any program's output does, scrolling
  // it where it must, so that 25 rows below its text are the page's and
  // the window shows them.
  DWORD mode = 0;
  const bool moded = GetConsoleMode(out_handle_, &mode) != 0;
  if (moded) SetConsoleMode(out_handle_, mode | ENABLE_PROCESSED_OUTPUT);
  wchar_t ends[kRows + 1];
  DWORD n = 0;
  if (info.dwCursorPosition.X != 0) ends[n++] = L'\n';
  for (uint16_t i = 0; i + 1 < kRows; ++i) ends[n++] = L'\n';
  DWORD written = 0;
  WriteConsoleW(out_handle_, ends, n, &written, nullptr);
  if (moded) SetConsoleMode(out_handle_, mode);
  if (!GetConsoleScreenBufferInfo(out_handle_, &info)) return;
  origin_ = static_cast<SHORT>(info.dwCursorPosition.Y - (kRows - 1));
  if (origin_ < 0) origin_ = 0;
  // The page's rows, blank beyond its 80 columns too.
  const COORD start{0, origin_};
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * kRows;
  FillConsoleOutputCharacterW(out_handle_, L' ', cells, start, &written);
  FillConsoleOutputAttribute(out_handle_, info.wAttributes, cells, start, &written);
  cursor_col_ = -1;
  cursor_row_ = -1;
}

void Screen::Present() {
  if (!WindowFits()) {
    ToTeletype();
    Update();
    return;
  }
  if (!placed_) TakePlace();
  // The cells that differ, as one rectangle.
  int top = kRows;
  int bottom = -1;
  int left = kCols;
  int right = -1;
  for (uint16_t row = 0; row < kRows; ++row) {
    for (uint16_t col = 0; col < kCols; ++col) {
      if (shadow_[row][col] == buffer_.Cell(col, row)) continue;
      if (row < top) top = row;
      if (row > bottom) bottom = row;
      if (col < left) left = col;
      if (col > right) right = col;
    }
  }
  DWORD written = 0;
  if (bottom >= 0) {
    static CHAR_INFO cells[kRows * kCols];
    const int width = right - left + 1;
    for (int row = top; row <= bottom; ++row) {
      for (int col = left; col <= right; ++col) {
        const uint16_t cell = buffer_.Cell(static_cast<uint16_t>(col), static_cast<uint16_t>(row));
        CHAR_INFO& c = cells[(row - top) * width + (col - left)];
        c.Char.UnicodeChar = static_cast<wchar_t>(pc::Cp437Glyph(cell & 0xFF));
        c.Attributes = static_cast<WORD>(cell >> 8);
        shadow_[row][col] = cell;
      }
    }
    SMALL_RECT area{static_cast<SHORT>(left), static_cast<SHORT>(origin_ + top),
                    static_cast<SHORT>(right), static_cast<SHORT>(origin_ + bottom)};
    WriteConsoleOutputW(out_handle_, cells,
                        COORD{static_cast<SHORT>(width), static_cast<SHORT>(bottom - top + 1)},
                        COORD{0, 0}, &area);
  }
  for (; bells_ > 0; --bells_) WriteConsoleW(out_handle_, L"\a", 1, &written, nullptr);
  const int col = buffer_.CursorCol() < kCols ? buffer_.CursorCol() : kCols - 1;
  const int row = CursorRowOnScreen();
  if (col != cursor_col_ || row != cursor_row_) {
    SetConsoleCursorPosition(out_handle_,
                             COORD{static_cast<SHORT>(col), static_cast<SHORT>(origin_ + row)});
    cursor_col_ = col;
    cursor_row_ = row;
  }
}

uint16_t Screen::RowLength(uint16_t row, uint16_t at_least) const {
  uint16_t kept = 0;
  for (uint16_t col = 0; col < kCols; ++col) {
    if (!IsBlank(buffer_.Cell(col, row) & 0xFF)) kept = static_cast<uint16_t>(col + 1);
  }
  return kept > at_least ? kept : at_least;
}

void Screen::EmitText(const Sink& sink, const wchar_t* text, uint16_t count) {
  if (sink.handle == INVALID_HANDLE_VALUE || sink.handle == nullptr || count == 0) return;
  DWORD written = 0;
  if (sink.console) {
    WriteConsoleW(sink.handle, text, count, &written, nullptr);
    return;
  }
  // UTF-8 for a file or a pipe, as the Linux build writes it.
  uint8_t bytes[3 * 256];
  uint16_t i = 0;
  while (i < count) {
    DWORD n = 0;
    // The glyphs are all in the Basic Multilingual Plane: 3 bytes at most.
    for (; i < count && n + 3 <= sizeof bytes; ++i) {
      n += pc::EncodeUtf8(static_cast<uint16_t>(text[i]), bytes + n);
    }
    WriteFile(sink.handle, bytes, n, &written, nullptr);
  }
}

void Screen::Emit(const Sink& sink, const uint8_t* codes, uint16_t count) {
  wchar_t text[kCols];
  while (count > 0) {
    const uint16_t n = count < kCols ? count : kCols;
    for (uint16_t i = 0; i < n; ++i) text[i] = static_cast<wchar_t>(pc::Cp437Glyph(codes[i]));
    EmitText(sink, text, n);
    codes += n;
    count = static_cast<uint16_t>(count - n);
  }
}

void Screen::RowsUpTo(Transcript* t, uint16_t end) {
  if (end > kRows) end = kRows;
  for (; t->printed < end; ++t->printed) {
    uint8_t codes[kCols];
    const uint16_t n = RowLength(t->printed, 0);
    for (uint16_t col = 0; col < n; ++col) codes[col] = buffer_.Cell(col, t->printed) & 0xFF;
    if (t->printed == t->live_row) {
      Rewrite(t, codes, n);
      t->live_row = -1;
      t->live_length = 0;
    } else {
      Emit(t->sink, codes, n);
    }
    EmitText(t->sink, L"\r\n", 2);
  }
}

void Screen::Rewrite(Transcript* t, const uint8_t* codes, uint16_t count) {
  const uint16_t shown = t->live_length;
  if (count >= shown && SameCodes(codes, t->live, shown)) {
    // Typed on: only the new glyphs.
    Emit(t->sink, codes + shown, static_cast<uint16_t>(count - shown));
  } else {
    if (count < shown && SameCodes(codes, t->live, count)) {
      bool blanks = true;
      for (uint16_t i = count; i < shown; ++i) blanks = blanks && IsBlank(t->live[i]);
      // Only blanks at the end are gone: the console shows the same.
      if (blanks) return;
    }
    // Back to where the row began, the row anew, and what was shown beyond
    // it blanked.
    SetConsoleCursorPosition(t->sink.handle, t->live_at);
    Emit(t->sink, codes, count);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (shown > count && GetConsoleScreenBufferInfo(t->sink.handle, &info)) {
      DWORD written = 0;
      FillConsoleOutputCharacterW(t->sink.handle, L' ', shown - count, info.dwCursorPosition,
                                  &written);
    }
  }
  for (uint16_t i = 0; i < count; ++i) t->live[i] = codes[i];
  t->live_length = static_cast<uint8_t>(count);
}

void Screen::ShowLive(Transcript* t) {
  const uint16_t row = CursorRowOnScreen();
  if (t->printed > row) return;  // out already, with what followed it
  RowsUpTo(t, row);
  if (t->live_row != row) {
    t->live_row = row;
    t->live_length = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(t->sink.handle, &info)) t->live_at = info.dwCursorPosition;
  }
  // Up to the cursor, the blank after the prompt's colon included.
  const uint16_t col = buffer_.CursorCol() < kCols ? buffer_.CursorCol() : kCols;
  uint8_t codes[kCols];
  const uint16_t n = RowLength(row, col);
  for (uint16_t c = 0; c < n; ++c) codes[c] = buffer_.Cell(c, row) & 0xFF;
  Rewrite(t, codes, n);
}

void Screen::ScrolledOff(Transcript* t) {
  if (t->printed > 0) {
    // Every row above the live one is out, so the live row is not row 0.
    --t->printed;
    if (t->live_row > 0) --t->live_row;
    return;
  }
  if (t->keeps_scrolled) {
    RowsUpTo(t, 1);
    t->printed = 0;
  }
  if (t->live_row == 0) {
    t->live_row = -1;
    t->live_length = 0;
  } else if (t->live_row > 0) {
    --t->live_row;
  }
}

void Screen::PrintRest(Transcript* t) {
  uint16_t end = kRows;
  while (end > t->printed && RowLength(static_cast<uint16_t>(end - 1), 0) == 0) --end;
  if (t->live_row >= end) end = static_cast<uint16_t>(t->live_row + 1);
  RowsUpTo(t, end);
}

}  // namespace win
