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

// The grid's rows fit any terminal as wide as the grid, through a window
// when it is lower; a narrower one would wrap them into garbage.
bool GridFits(uint16_t cols, uint16_t rows) {
  return cols >= pc::VideoBuffer::kColumns && rows > 0;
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
  out_sink_.fd = fd;
  uint16_t cols = 0;
  uint16_t rows = 0;
  if (TerminalSize(fd, &cols, &rows)) {
    cols_ = cols;
    rows_ = rows;
    if (cols > 0) out_sink_.width = cols;
  }
}

TerminalVideo::TerminalVideo(Sink sink, Output output, bool colour, uint16_t cols, uint16_t rows)
    : HostedScreen(output), sink_(std::move(sink)), colour_(colour), cols_(cols), rows_(rows) {
  for (auto& row : shadow_) {
    for (uint32_t& cell : row) cell = kUnknown;
  }
  out_sink_.write = sink_;
  out_sink_.width = cols > 0 ? cols : kCols;
  // A file or a pipe gets the host's line ends.
  if (output == Output::kPlain) out_sink_.line_end = "\n";
  out_.sink = &out_sink_;
}

TerminalVideo::~TerminalVideo() {
  if (prompt_fd_ >= 0) close(prompt_fd_);
}

TerminalVideo TerminalVideo::ForStdout() {
  const char* no_color = getenv("NO_COLOR");
  const bool colour = no_color == nullptr || no_color[0] == '\0';
  Output output = Output::kPlain;
  if (isatty(STDOUT_FILENO) == 1) {
    // A terminal narrower than the grid (or of no known size), or one that
    // says it moves no cursor (TERM dumb or unset), gets the rows one after
    // another instead.
    uint16_t cols = 0;
    uint16_t rows = 0;
    const char* term = getenv("TERM");
    const bool dumb = term == nullptr || term[0] == '\0' || strcmp(term, "dumb") == 0;
    const bool fits = !dumb && TerminalSize(STDOUT_FILENO, &cols, &rows) && GridFits(cols, rows);
    output = fits ? Output::kGrid : Output::kTeletype;
  }
  return TerminalVideo(STDOUT_FILENO, output, colour);
}

std::string TerminalVideo::RowText(uint8_t row) {
  std::string text;
  const uint16_t n = pc::RowLength(buffer_, row, 0);
  for (uint16_t col = 0; col < n; ++col) text += pc::Cp437ToUtf8(buffer_.Cell(col, row) & 0xFF);
  return text;
}

void TerminalVideo::StreamSink::Glyphs(const uint8_t* codes, uint16_t count) {
  uint16_t i = 0;
  while (i < count) {
    // Printable ASCII is its own UTF-8: a run of it goes in one append.
    uint16_t end = i;
    while (end < count && codes[end] >= 0x20 && codes[end] < 0x7F) ++end;
    pending.append(reinterpret_cast<const char*>(codes) + i, end - i);
    if (end == count) break;
    pending += pc::Cp437ToUtf8(codes[end]);
    i = static_cast<uint16_t>(end + 1);
  }
}

void TerminalVideo::StreamSink::Prompting(bool) {
  uint16_t cols = 0;
  uint16_t rows = 0;
  if (TerminalSize(fd, &cols, &rows) && cols > 0) width = cols;
}

void TerminalVideo::StreamSink::Rewrite(const uint8_t* codes, uint16_t count, uint16_t shown) {
  // Back to the row's first column, over the lines it wrapped onto, and the
  // row anew. The cursor stays on the line of the last glyph when it filled
  // that line.
  const int up = shown == 0 ? 0 : (shown - 1) / width;
  pending += '\r';
  if (up > 0) {
    pending += "\x1b[";
    AppendNumber(&pending, up);
    pending += 'A';
  }
  pending += "\x1b[J";
  Glyphs(codes, count);
}

void TerminalVideo::StreamSink::Flush() {
  if (pending.empty()) return;
  write(pending);
  pending.clear();
}

pc::TextSink* TerminalVideo::PromptSink() {
  prompt_fd_ = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (prompt_fd_ < 0) return nullptr;
  const int fd = prompt_fd_;
  prompt_sink_.write = [fd](const std::string& bytes) { WriteAll(fd, bytes); };
  prompt_sink_.fd = fd;
  return &prompt_sink_;
}

void TerminalVideo::ShowPromptOn(Sink sink, uint16_t cols) {
  prompt_sink_.write = std::move(sink);
  prompt_sink_.fd = -1;
  prompt_sink_.width = cols > 0 ? cols : kCols;
  HostedScreen::ShowPromptOn(&prompt_sink_);
}

void TerminalVideo::CheckSize() {
  if (output_ != Output::kGrid || fd_ < 0 || g_size_changed == 0) return;
  g_size_changed = 0;
  uint16_t cols = 0;
  uint16_t rows = 0;
  if (TerminalSize(fd_, &cols, &rows)) Resized(cols, rows);
}

void TerminalVideo::Resized(uint16_t cols, uint16_t rows) {
  if (cols == cols_ && rows == rows_) return;
  cols_ = cols;
  rows_ = rows;
  if (output_ != Output::kGrid) return;  // a transcript asks for the width at each prompt
  if (GridFits(cols, rows)) {
    // The terminal may have moved or cut what it showed: all of it again.
    clear_pending_ = true;
    return;
  }
  BecomeTeletype(0);
  out_sink_.line_end = "\r\n";
  out_sink_.width = cols > 0 ? cols : kCols;
  if (!Taken()) return;
  // What the grid left on the terminal is cut or wrapped beyond repair: the
  // run so far is written again from the top, row by row.
  out_sink_.pending.swap(bells_);
  out_sink_.pending += "\x1b[0m\x1b[?7h\x1b[H\x1b[2J";
  out_.UpTo(CursorRowOnScreen());
  out_sink_.Flush();
}

void TerminalVideo::FinishGrid() {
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
  const uint8_t code = pc::IsBlank(cell & 0xFF) ? 0x20 : (cell & 0xFF);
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
