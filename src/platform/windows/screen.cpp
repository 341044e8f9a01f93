#include "platform/windows/screen.h"

#include "platform/pc/cp437.h"

namespace win {

void Screen::Start(HANDLE out) {
  out_handle_ = out;
  for (auto& row : shadow_) {
    for (uint32_t& cell : row) cell = kUnknown;
  }
  out_.sink = &out_sink_;
  out_sink_.handle = out;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
    out_sink_.console = true;
    // A window too small for the page would cut it; it gets the rows one
    // after another instead.
    output_ = WindowFits() ? Output::kGrid : Output::kTeletype;
    return;
  }
  output_ = Output::kPlain;
}

bool Screen::WindowFits() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_handle_, &info)) return output_ == Output::kGrid;
  const int cols = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return cols >= kCols && rows >= kRows && info.dwSize.X >= kCols && info.dwSize.Y >= kRows;
}

pc::TextSink* Screen::PromptSink() {
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info)) {
    prompt_sink_.handle = console;
    prompt_sink_.console = true;
    return &prompt_sink_;
  }
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  return nullptr;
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
    // The rows above the cursor are on the console already, as the grid
    // drew them; the rest follows as text.
    BecomeTeletype(CursorRowOnScreen());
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

void Screen::HandleSink::Text(const wchar_t* text, uint16_t count) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || count == 0) return;
  DWORD written = 0;
  if (console) {
    WriteConsoleW(handle, text, count, &written, nullptr);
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
    WriteFile(handle, bytes, n, &written, nullptr);
  }
}

void Screen::HandleSink::Glyphs(const uint8_t* codes, uint16_t count) {
  wchar_t text[kCols];
  while (count > 0) {
    const uint16_t n = count < kCols ? count : kCols;
    for (uint16_t i = 0; i < n; ++i) text[i] = static_cast<wchar_t>(pc::Cp437Glyph(codes[i]));
    Text(text, n);
    codes += n;
    count = static_cast<uint16_t>(count - n);
  }
}

void Screen::HandleSink::Controls(const char* text, uint16_t count) {
  // Control codes stay controls (a line end is a line end), every other
  // code is its glyph.
  wchar_t line[256];
  uint16_t n = 0;
  for (uint16_t i = 0; i < count && n < 256; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    line[n++] = c < 0x20 ? static_cast<wchar_t>(c) : static_cast<wchar_t>(pc::Cp437Glyph(c));
  }
  Text(line, n);
}

void Screen::HandleSink::Prompting(bool new_row) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (new_row && GetConsoleScreenBufferInfo(handle, &info)) live_at = info.dwCursorPosition;
}

void Screen::HandleSink::Rewrite(const uint8_t* codes, uint16_t count, uint16_t shown) {
  // Back to where the row began, the row anew, and what was shown beyond it
  // blanked.
  SetConsoleCursorPosition(handle, live_at);
  Glyphs(codes, count);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (shown > count && GetConsoleScreenBufferInfo(handle, &info)) {
    DWORD written = 0;
    FillConsoleOutputCharacterW(handle, L' ', shown - count, info.dwCursorPosition, &written);
  }
}

}  // namespace win
