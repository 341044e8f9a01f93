#include "platform/posix/terminal_video.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "platform/hostview/cp437.h"

namespace posix {

namespace {

// The PC orders its colours blue-green-red, ANSI red-green-blue.
constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string* out, int n) {
  if (n >= 10) AppendNumber(out, n / 10);
  *out += static_cast<char>('0' + n % 10);
}

void AppendMoveTo(std::string* out, int col, int row) {
  *out += "\x1b[";
  AppendNumber(out, row + 1);
  *out += ';';
  AppendNumber(out, col + 1);
  *out += 'H';
}

// Sets every pen attribute at once, so that nothing of the previous one stays.
void AppendPen(std::string* out, uint8_t attr) {
  const uint8_t fg = attr & 0x0F;
  *out += "\x1b[0;";
  AppendNumber(out, (fg & 8 ? 90 : 30) + kAnsiColour[fg & 7]);
  *out += ';';
  AppendNumber(out, 40 + kAnsiColour[attr >> 4 & 7]);
  if (attr & 0x80) *out += ";5";
  *out += 'm';
}

bool IsBlank(uint8_t code) {
  const char* glyph = hostview::Cp437ToUtf8(code);
  return glyph[0] == ' ' && glyph[1] == '\0';
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

TerminalVideo::TerminalVideo(int fd, Output output, bool colour)
    : TerminalVideo([fd](const std::string& bytes) { WriteAll(fd, bytes); }, output, colour) {}

TerminalVideo::TerminalVideo(Sink sink, Output output, bool colour)
    : sink_(std::move(sink)), output_(output), colour_(colour) {
  for (auto& row : shadow_) {
    for (uint32_t& cell : row) cell = kUnknown;
  }
}

TerminalVideo TerminalVideo::ForStdout() {
  const char* no_color = getenv("NO_COLOR");
  const bool colour = no_color == nullptr || no_color[0] == '\0';
  // A terminal too small for the grid would wrap and scroll it into
  // garbage; it gets the plain text instead.
  winsize size{};
  const bool big_terminal = isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
                            size.ws_col >= kCols && size.ws_row >= kRows;
  return TerminalVideo(STDOUT_FILENO, big_terminal ? Output::kTerminal : Output::kPlain, colour);
}

uint8_t TerminalVideo::BiosModeByte() { return buffer_.Mode(); }
uint8_t TerminalVideo::GetVideoMode() { return buffer_.Mode(); }
void TerminalVideo::SelectDisplayPage(uint8_t page) { buffer_.SelectDisplayPage(page); }

void TerminalVideo::SetCursor(uint8_t page, uint8_t col, uint8_t row) {
  buffer_.SetCursor(page, col, row);
  if (output_ == Output::kTerminal) Present();
}

void TerminalVideo::GetCursor(uint8_t* col, uint8_t* row) {
  *col = buffer_.CursorCol();
  *row = buffer_.CursorRow();
}

void TerminalVideo::SetTextMode(uint8_t mode) {
  if (output_ == Output::kPlain) {
    // The reset wipes the screen: what the run wrote on it is printed first.
    PrintRest();
    buffer_.SetMode(mode);
    printed_ = 0;
    return;
  }
  buffer_.SetMode(mode);
  clear_pending_ = true;
  Present();
}

platform::TextWindow TerminalVideo::GetTextWindow() { return buffer_.Window(); }

void TerminalVideo::StoreCell(uint16_t, uint16_t offset, uint16_t cell) {
  buffer_.Store(offset, cell);
}

uint16_t TerminalVideo::LoadCell(uint16_t, uint16_t offset) { return buffer_.Load(offset); }

void TerminalVideo::FillCells(uint16_t, uint16_t offset, uint16_t count, uint16_t cell) {
  buffer_.Fill(offset, count, cell);
}

void TerminalVideo::MoveCells(uint16_t, uint16_t to, uint16_t from, uint16_t count) {
  // Row 1 copied over row 0 is the first step of a scroll: row 0 leaves the
  // screen and, unless printed already, goes out now.
  if (output_ == Output::kPlain && count > 0 && to == PageBase() &&
      from == PageBase() + kCols * 2) {
    if (printed_ > 0) {
      --printed_;
    } else {
      sink_(RowText(0) + "\n");
    }
  }
  buffer_.Move(to, from, count);
}

void TerminalVideo::ScrollPage(uint16_t blank) {
  const uint16_t row_bytes = kCols * 2;
  for (uint16_t row = 0; row + 1 < kRows; ++row) {
    MoveCells(0, static_cast<uint16_t>(PageBase() + row * row_bytes),
              static_cast<uint16_t>(PageBase() + (row + 1) * row_bytes), kCols);
  }
  buffer_.Fill(static_cast<uint16_t>(PageBase() + (kRows - 1) * row_bytes), kCols, blank);
}

void TerminalVideo::TeletypeChar(uint8_t ch) {
  uint16_t col = buffer_.CursorCol();
  uint16_t row = buffer_.CursorRow();
  if (col >= kCols) col = kCols - 1;
  if (row >= kRows) row = kRows - 1;
  const uint16_t here = static_cast<uint16_t>(PageBase() + (row * kCols + col) * 2);
  bool line_feed = false;
  switch (ch) {
    case 7:
      if (output_ == Output::kTerminal) bells_ += '\a';
      break;
    case 8:
      if (col > 0) --col;
      break;
    case 10:
      line_feed = true;
      break;
    case 13:
      col = 0;
      break;
    default:
      buffer_.Store(here, static_cast<uint16_t>((buffer_.Load(here) & 0xFF00) | ch));
      if (++col == kCols) {
        col = 0;
        line_feed = true;
      }
      break;
  }
  if (line_feed) {
    if (row + 1 < kRows) {
      ++row;
    } else {
      // The new row takes the attribute of the cell under the cursor.
      ScrollPage(static_cast<uint16_t>((buffer_.Load(here) & 0xFF00) | 0x20));
    }
  }
  buffer_.SetCursor(buffer_.DisplayPage(), static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

void TerminalVideo::Teletype(const char* text, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) TeletypeChar(static_cast<uint8_t>(text[i]));
  if (output_ == Output::kTerminal) Present();
}

void TerminalVideo::StdOut(const char* text, uint16_t count) {
  if (output_ == Output::kTerminal) {
    // Standard output is the screen device: it writes at the hardware
    // cursor, as the BIOS teletype does.
    Teletype(text, count);
    return;
  }
  // The rows written before the text come first: those above the cursor and,
  // when the text ends a line, the cursor's row if it holds anything.
  bool ends_line = false;
  std::string plain;
  for (uint16_t i = 0; i < count; ++i) {
    if (text[i] == '\n') ends_line = true;
    if (text[i] != '\r') plain += text[i];
  }
  uint16_t end = buffer_.CursorRow();
  if (ends_line && end < kRows && !RowText(static_cast<uint8_t>(end)).empty()) ++end;
  PrintRowsUpTo(end);
  if (!plain.empty()) sink_(plain);
}

std::string TerminalVideo::RowText(uint8_t row) {
  std::string line;
  if (row >= kRows) return line;
  size_t kept = 0;
  for (uint16_t col = 0; col < kCols; ++col) {
    const uint8_t code = buffer_.Cell(col, row) & 0xFF;
    line += hostview::Cp437ToUtf8(code);
    if (!IsBlank(code)) kept = line.size();
  }
  line.resize(kept);
  return line;
}

void TerminalVideo::PrintRowsUpTo(uint16_t end) {
  if (end > kRows) end = kRows;
  std::string out;
  for (; printed_ < end; ++printed_) {
    out += RowText(static_cast<uint8_t>(printed_));
    out += '\n';
  }
  if (!out.empty()) sink_(out);
}

void TerminalVideo::PrintRest() {
  uint16_t end = kRows;
  while (end > printed_ && RowText(static_cast<uint8_t>(end - 1)).empty()) --end;
  PrintRowsUpTo(end);
}

void TerminalVideo::Finish() {
  if (output_ == Output::kPlain) {
    PrintRest();
    return;
  }
  Present();
  std::string out = "\x1b[0m\x1b[?7h";
  AppendMoveTo(&out, buffer_.CursorCol() < kCols ? buffer_.CursorCol() : kCols - 1,
               buffer_.CursorRow() < kRows ? buffer_.CursorRow() : kRows - 1);
  sink_(out);
}

uint32_t TerminalVideo::ShownAs(uint16_t cell) const {
  const uint8_t code = IsBlank(cell & 0xFF) ? 0x20 : (cell & 0xFF);
  return colour_ ? static_cast<uint32_t>((cell & 0xFF00) | code) : code;
}

void TerminalVideo::Present() {
  std::string out;
  out.swap(bells_);
  if (clear_pending_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    // Cleared cells wear the terminal's own colours, not ours: with colour
    // every cell is drawn again.
    const uint32_t cleared = colour_ ? kUnknown : 0x20;
    for (auto& row : shadow_) {
      for (uint32_t& cell : row) cell = cleared;
    }
    term_col_ = 0;
    term_row_ = 0;
    clear_pending_ = false;
  }
  bool drawing = false;
  int pen = -1;  // attribute the terminal's pen has, -1: its default
  for (uint16_t row = 0; row < kRows; ++row) {
    for (uint16_t col = 0; col < kCols; ++col) {
      const uint16_t cell = buffer_.Cell(col, row);
      const uint32_t shown = ShownAs(cell);
      if (shadow_[row][col] == shown) continue;
      if (!drawing) {
        // No wrap while drawing: the bottom-right cell must not scroll.
        out += "\x1b[?7l";
        drawing = true;
      }
      if (term_col_ != col || term_row_ != row) AppendMoveTo(&out, col, row);
      if (colour_ && pen != cell >> 8) {
        pen = cell >> 8;
        AppendPen(&out, static_cast<uint8_t>(pen));
      }
      out += hostview::Cp437ToUtf8(cell & 0xFF);
      shadow_[row][col] = shown;
      // Without wrap the cursor stays on the last column after writing it.
      term_col_ = col + 1 < kCols ? col + 1 : -1;
      term_row_ = row;
    }
  }
  if (drawing) {
    if (pen != -1) out += "\x1b[0m";
    out += "\x1b[?7h";
  }
  const int col = buffer_.CursorCol() < kCols ? buffer_.CursorCol() : kCols - 1;
  const int row = buffer_.CursorRow() < kRows ? buffer_.CursorRow() : kRows - 1;
  if (term_col_ != col || term_row_ != row) {
    AppendMoveTo(&out, col, row);
    term_col_ = col;
    term_row_ = row;
  }
  if (!out.empty()) sink_(out);
}

}  // namespace posix
