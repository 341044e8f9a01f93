#include "platform/posix/terminal_video.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "platform/pc/cp437.h"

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
  const char* glyph = pc::Cp437ToUtf8(code);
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

volatile sig_atomic_t g_size_changed = 0;

void OnResize(int) { g_size_changed = 1; }

bool TerminalSize(int fd, uint16_t* cols, uint16_t* rows) {
  winsize size{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
  *cols = size.ws_col;
  *rows = size.ws_row;
  return true;
}

std::string Utf8(const std::string& codes) {
  std::string out;
  for (const char c : codes) out += pc::Cp437ToUtf8(static_cast<uint8_t>(c));
  return out;
}

// The grid's rows fit any terminal as wide as the grid, through a window
// when it is lower; a narrower one would wrap them into garbage.
bool GridFits(uint16_t cols, uint16_t rows) {
  return cols >= pc::VideoBuffer::kColumns && rows > 0;
}

bool AllBlank(const std::string& codes, size_t from) {
  for (size_t i = from; i < codes.size(); ++i) {
    if (!IsBlank(static_cast<uint8_t>(codes[i]))) return false;
  }
  return true;
}

}  // namespace

void WatchTerminalSize() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnResize;
  // A key wait (poll) still ends with EINTR, so a prompt reacts at once.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
}

TerminalVideo::TerminalVideo(int fd, Output output, bool colour)
    : TerminalVideo([fd](const std::string& bytes) { WriteAll(fd, bytes); }, output, colour) {
  if (output == Output::kPlain) return;
  fd_ = fd;
  out_.fd = fd;
  uint16_t cols = 0;
  uint16_t rows = 0;
  if (TerminalSize(fd, &cols, &rows)) {
    cols_ = cols;
    rows_ = rows;
    if (cols > 0) out_.width = cols;
  }
}

TerminalVideo::TerminalVideo(Sink sink, Output output, bool colour, uint16_t cols, uint16_t rows)
    : sink_(std::move(sink)), output_(output), colour_(colour), cols_(cols), rows_(rows) {
  for (auto& row : shadow_) {
    for (uint32_t& cell : row) cell = kUnknown;
  }
  out_.sink = sink_;
  out_.width = cols > 0 ? cols : kCols;
  // A terminal's output is left in its own modes, which need not add the
  // carriage return.
  if (output == Output::kTeletype) out_.line_end = "\r\n";
  prompt_.line_end = "\r\n";
  // Rows that left the screen before the prompt are no longer what it asks about.
  prompt_.keeps_scrolled = false;
}

TerminalVideo::~TerminalVideo() {
  if (prompt_fd_ >= 0) close(prompt_fd_);
}

TerminalVideo TerminalVideo::ForStdout() {
  const char* no_color = getenv("NO_COLOR");
  const bool colour = no_color == nullptr || no_color[0] == '\0';
  Output output = Output::kPlain;
  if (isatty(STDOUT_FILENO) == 1) {
    // A terminal narrower than the grid (or of no known size) gets the rows
    // one after another instead.
    uint16_t cols = 0;
    uint16_t rows = 0;
    const bool fits = TerminalSize(STDOUT_FILENO, &cols, &rows) && GridFits(cols, rows);
    output = fits ? Output::kTerminal : Output::kTeletype;
  }
  return TerminalVideo(STDOUT_FILENO, output, colour);
}

uint8_t TerminalVideo::BiosModeByte() { return buffer_.Mode(); }
uint8_t TerminalVideo::GetVideoMode() { return buffer_.Mode(); }
void TerminalVideo::SelectDisplayPage(uint8_t page) { buffer_.SelectDisplayPage(page); }

void TerminalVideo::SetCursor(uint8_t page, uint8_t col, uint8_t row) {
  buffer_.SetCursor(page, col, row);
  taken_ = true;
  Update();
}

void TerminalVideo::GetCursor(uint8_t* col, uint8_t* row) {
  *col = buffer_.CursorCol();
  *row = buffer_.CursorRow();
}

uint16_t TerminalVideo::CursorRowOnScreen() const {
  return buffer_.CursorRow() < kRows ? buffer_.CursorRow() : kRows - 1;
}

uint16_t TerminalVideo::CursorColOnScreen() const {
  return buffer_.CursorCol() < kCols ? buffer_.CursorCol() : kCols - 1;
}

void TerminalVideo::SetTextMode(uint8_t mode) {
  taken_ = true;
  if (output_ != Output::kTerminal) {
    // The reset wipes the screen: what the run wrote on it is printed first.
    PrintRest(&out_);
    if (prompt_.live_row >= 0) {
      prompt_.sink(RowsUpTo(&prompt_, static_cast<uint16_t>(prompt_.live_row + 1)));
    }
    buffer_.SetMode(mode);
    for (Transcript* t : {&out_, &prompt_}) {
      t->printed = 0;
      t->live_row = -1;
      t->live.clear();
    }
    return;
  }
  // The shadow still holds what the terminal shows, so only the cells the
  // reset changed are sent: the screen is cleared once, at the start.
  buffer_.SetMode(mode);
  Update();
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
  if (output_ != Output::kTerminal && count > 0 && to == PageBase() &&
      from == PageBase() + kCols * 2) {
    ScrolledOff(&out_);
    if (prompt_.sink) ScrolledOff(&prompt_);
  }
  buffer_.Move(to, from, count);
}

void TerminalVideo::ScrolledOff(Transcript* t) {
  if (t->printed > 0) {
    // Every row above the live one is out, so the live row is not row 0.
    --t->printed;
    if (t->live_row > 0) --t->live_row;
    return;
  }
  if (t->keeps_scrolled) {
    t->sink(RowsUpTo(t, 1));
    t->printed = 0;
  }
  if (t->live_row == 0) {
    t->live_row = -1;
    t->live.clear();
  } else if (t->live_row > 0) {
    --t->live_row;
  }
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
  uint16_t blank = 0;
  switch (buffer_.Teletype(ch, &blank)) {
    case pc::VideoBuffer::Teletyped::kBell:
      if (output_ == Output::kTerminal) bells_ += '\a';
      break;
    case pc::VideoBuffer::Teletyped::kScroll:
      ScrollPage(blank);
      break;
    case pc::VideoBuffer::Teletyped::kMoved:
      break;
  }
}

void TerminalVideo::Teletype(const char* text, uint16_t count) {
  taken_ = true;
  for (uint16_t i = 0; i < count; ++i) TeletypeChar(static_cast<uint8_t>(text[i]));
  Update();
}

void TerminalVideo::StdOut(const char* text, uint16_t count) {
  if (output_ == Output::kTerminal) {
    if (!taken_) {
      // Nothing of the screen is there yet: a line such as the version stays
      // on the terminal as printed, with what was there before.
      sink_(std::string(text, count));
      return;
    }
    // Standard output is the screen device: it writes at the hardware
    // cursor, as the BIOS teletype does.
    Teletype(text, count);
    return;
  }
  // The rows written before the text come first: those above the cursor and,
  // when the text ends a line, the cursor's row if it holds anything.
  bool ends_line = false;
  std::string text_out;
  for (uint16_t i = 0; i < count; ++i) {
    if (text[i] == '\n') ends_line = true;
    if (text[i] != '\r' || output_ == Output::kTeletype) text_out += text[i];
  }
  uint16_t end = buffer_.CursorRow();
  if (ends_line && end < kRows && !RowCodes(end, 0).empty()) ++end;
  std::string out = RowsUpTo(&out_, end);
  out += text_out;
  if (!out.empty()) out_.sink(out);
}

std::string TerminalVideo::RowCodes(uint16_t row, uint16_t at_least) const {
  std::string codes;
  if (row >= kRows) return codes;
  size_t kept = 0;
  for (uint16_t col = 0; col < kCols; ++col) {
    const uint8_t code = buffer_.Cell(col, row) & 0xFF;
    codes += static_cast<char>(code);
    if (!IsBlank(code)) kept = col + 1u;
  }
  codes.resize(kept > at_least ? kept : at_least);
  return codes;
}

std::string TerminalVideo::RowText(uint8_t row) { return Utf8(RowCodes(row, 0)); }

std::string TerminalVideo::RowsUpTo(Transcript* t, uint16_t end) {
  if (end > kRows) end = kRows;
  std::string out;
  for (; t->printed < end; ++t->printed) {
    const std::string codes = RowCodes(t->printed, 0);
    if (t->printed == t->live_row) {
      out += Rewrite(t, codes);
      t->live_row = -1;
      t->live.clear();
    } else {
      out += Utf8(codes);
    }
    out += t->line_end;
  }
  return out;
}

std::string TerminalVideo::Rewrite(Transcript* t, const std::string& codes) {
  const std::string& shown = t->live;
  std::string out;
  if (codes.size() >= shown.size() && codes.compare(0, shown.size(), shown) == 0) {
    // Typed on: only the new glyphs.
    out = Utf8(codes.substr(shown.size()));
  } else if (codes.size() < shown.size() && shown.compare(0, codes.size(), codes) == 0 &&
             AllBlank(shown, codes.size())) {
    // Only blanks at the end are gone: the terminal shows the same.
    return out;
  } else {
    // Back to the row's first column, over the lines it wrapped onto, and
    // the row anew. The cursor stays on the line of the last glyph when it
    // filled that line.
    const size_t up = shown.empty() ? 0 : (shown.size() - 1) / t->width;
    out = "\r";
    if (up > 0) {
      out += "\x1b[";
      AppendNumber(&out, static_cast<int>(up));
      out += 'A';
    }
    out += "\x1b[J";
    out += Utf8(codes);
  }
  t->live = codes;
  return out;
}

void TerminalVideo::ShowLive(Transcript* t) {
  const uint16_t row = CursorRowOnScreen();
  if (t->printed > row) return;  // out already, with what followed it
  uint16_t cols = 0;
  uint16_t rows = 0;
  if (TerminalSize(t->fd, &cols, &rows) && cols > 0) t->width = cols;
  std::string out = RowsUpTo(t, row);
  if (t->live_row != row) {
    t->live_row = row;
    t->live.clear();
  }
  // Up to the cursor, the blank after the prompt's colon included.
  out += Rewrite(t, RowCodes(row, buffer_.CursorCol()));
  if (!out.empty()) t->sink(out);
}

void TerminalVideo::PrintRest(Transcript* t) {
  uint16_t end = kRows;
  while (end > t->printed && RowCodes(static_cast<uint16_t>(end - 1), 0).empty()) --end;
  if (t->live_row >= end) end = static_cast<uint16_t>(t->live_row + 1);
  const std::string out = RowsUpTo(t, end);
  if (!out.empty()) t->sink(out);
}

void TerminalVideo::AwaitingKey() {
  CheckSize();
  switch (output_) {
    case Output::kTerminal:
      Present();
      break;
    case Output::kTeletype:
      ShowLive(&out_);
      break;
    case Output::kPlain:
      if (!prompt_tried_) {
        prompt_tried_ = true;
        prompt_fd_ = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (prompt_fd_ >= 0) {
          const int fd = prompt_fd_;
          prompt_.sink = [fd](const std::string& bytes) { WriteAll(fd, bytes); };
          prompt_.fd = fd;
        }
      }
      if (prompt_.sink) ShowLive(&prompt_);
      break;
  }
}

void TerminalVideo::ShowPromptOn(Sink sink, uint16_t cols) {
  prompt_tried_ = true;
  prompt_.sink = std::move(sink);
  prompt_.fd = -1;
  prompt_.width = cols > 0 ? cols : kCols;
}

void TerminalVideo::CheckSize() {
  if (output_ != Output::kTerminal || fd_ < 0 || g_size_changed == 0) return;
  g_size_changed = 0;
  uint16_t cols = 0;
  uint16_t rows = 0;
  if (TerminalSize(fd_, &cols, &rows)) Resized(cols, rows);
}

void TerminalVideo::Resized(uint16_t cols, uint16_t rows) {
  if (cols == cols_ && rows == rows_) return;
  cols_ = cols;
  rows_ = rows;
  if (output_ != Output::kTerminal) return;  // a transcript asks for the width at each prompt
  if (GridFits(cols, rows)) {
    // The terminal may have moved or cut what it showed: all of it again.
    clear_pending_ = true;
    return;
  }
  output_ = Output::kTeletype;
  out_.line_end = "\r\n";
  out_.width = cols > 0 ? cols : kCols;
  out_.printed = 0;
  out_.live_row = -1;
  out_.live.clear();
  if (!taken_) return;
  // What the grid left on the terminal is cut or wrapped beyond repair: the
  // run so far is written again from the top, row by row.
  std::string out;
  out.swap(bells_);
  out += "\x1b[0m\x1b[?7h\x1b[H\x1b[2J";
  out += RowsUpTo(&out_, CursorRowOnScreen());
  sink_(out);
}

void TerminalVideo::Update() {
  CheckSize();
  if (output_ == Output::kTerminal) {
    Present();
  } else if (output_ == Output::kTeletype) {
    const uint16_t row = CursorRowOnScreen();
    if (out_.printed < row) out_.sink(RowsUpTo(&out_, row));
  }
}

void TerminalVideo::Finish() {
  CheckSize();
  if (output_ != Output::kTerminal) {
    PrintRest(&out_);
    if (prompt_.live_row >= 0) {
      prompt_.sink(RowsUpTo(&prompt_, static_cast<uint16_t>(prompt_.live_row + 1)));
    }
    return;
  }
  if (!taken_) return;
  Present();
  std::string out = "\x1b[0m\x1b[?7h";
  AppendMoveTo(&out, CursorColOnScreen(), CursorRowOnScreen() - top_);
  sink_(out);
}

void TerminalVideo::KeyEchoed() {
  if (term_row_ >= 0 && term_col_ >= 0) {
    for (int col = term_col_; col < term_col_ + 2 && col < kCols; ++col) {
      shadow_[term_row_][col] = kUnknown;
    }
  }
  term_col_ = -1;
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
  // The window moves only as far as it must to hold the cursor's row, the
  // row being written.
  const uint16_t view = ViewRows();
  const uint16_t cursor_row = CursorRowOnScreen();
  if (top_ + view > kRows) top_ = static_cast<uint16_t>(kRows - view);
  if (cursor_row < top_) top_ = cursor_row;
  if (cursor_row >= top_ + view) top_ = static_cast<uint16_t>(cursor_row + 1 - view);
  bool drawing = false;
  int pen = -1;  // attribute the terminal's pen has, -1: its default
  for (uint16_t row = 0; row < view; ++row) {
    for (uint16_t col = 0; col < kCols; ++col) {
      const uint16_t cell = buffer_.Cell(col, static_cast<uint16_t>(top_ + row));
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
      out += pc::Cp437ToUtf8(cell & 0xFF);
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
  const int col = CursorColOnScreen();
  const int row = cursor_row - top_;
  if (term_col_ != col || term_row_ != row) {
    AppendMoveTo(&out, col, row);
    term_col_ = col;
    term_row_ = row;
  }
  if (!out.empty()) sink_(out);
}

}  // namespace posix
