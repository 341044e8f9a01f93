#include "platform/posix/terminal_video.h"

#include <unistd.h>

// Placeholder: the final screen is printed as plain bytes.
namespace posix {

TerminalVideo::TerminalVideo(int fd, Output output, bool colour)
    : fd_(fd), output_(output), colour_(colour) {}
TerminalVideo TerminalVideo::ForStdout() { return TerminalVideo(1, Output::kPlain, false); }
uint8_t TerminalVideo::BiosModeByte() { return buffer_.Mode(); }
uint8_t TerminalVideo::GetVideoMode() { return buffer_.Mode(); }
void TerminalVideo::SelectDisplayPage(uint8_t page) { buffer_.SelectDisplayPage(page); }
void TerminalVideo::SetCursor(uint8_t page, uint8_t col, uint8_t row) {
  buffer_.SetCursor(page, col, row);
}
void TerminalVideo::GetCursor(uint8_t* col, uint8_t* row) {
  *col = buffer_.CursorCol();
  *row = buffer_.CursorRow();
}
void TerminalVideo::SetTextMode(uint8_t mode) { buffer_.SetMode(mode); }
platform::TextWindow TerminalVideo::GetTextWindow() { return buffer_.Window(); }
void TerminalVideo::StoreCell(uint16_t, uint16_t offset, uint16_t cell) {
  buffer_.Store(offset, cell);
}
uint16_t TerminalVideo::LoadCell(uint16_t, uint16_t offset) { return buffer_.Load(offset); }
void TerminalVideo::FillCells(uint16_t, uint16_t offset, uint16_t count, uint16_t cell) {
  buffer_.Fill(offset, count, cell);
}
void TerminalVideo::MoveCells(uint16_t, uint16_t to, uint16_t from, uint16_t count) {
  buffer_.Move(to, from, count);
}
void TerminalVideo::Teletype(const char*, uint16_t) {}
void TerminalVideo::StdOut(const char* text, uint16_t count) {
  if (write(fd_, text, count) < 0) return;
}
std::string TerminalVideo::RowText(uint8_t) { return std::string(); }
void TerminalVideo::Finish() {
  for (uint16_t row = 0; row < VideoBuffer::kRows; ++row) {
    std::string line;
    for (uint16_t col = 0; col < VideoBuffer::kColumns; ++col) {
      line += static_cast<char>(buffer_.Cell(col, row) & 0xFF);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    if (write(fd_, line.data(), line.size()) < 0) return;
  }
}
const char* Cp437ToUtf8(uint8_t) { return "?"; }

}  // namespace posix
