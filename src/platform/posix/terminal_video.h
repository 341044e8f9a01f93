// Presents the video buffer on the host: drawn on the terminal when standard
// output is one (only changed cells, one write per cursor placement), or
// printed as plain text at the end of the run when it is not.
#ifndef MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H
#define MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H

#include <stdint.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/video_buffer.h"

namespace posix {

class TerminalVideo {
 public:
  enum class Output : uint8_t {
    kTerminal,  // draw the grid on the terminal as the run goes
    kPlain,     // print every row the run wrote as text at the end
  };

  // fd is where the screen goes (standard output of the program).
  TerminalVideo(int fd, Output output, bool colour);
  // Chooses by whether fd is a terminal (large enough for 80x25) and NO_COLOR.
  static TerminalVideo ForStdout();

  VideoBuffer& Buffer() { return buffer_; }

  uint8_t BiosModeByte();
  uint8_t GetVideoMode();
  void SelectDisplayPage(uint8_t page);
  void SetCursor(uint8_t page, uint8_t col, uint8_t row);
  void GetCursor(uint8_t* col, uint8_t* row);
  void SetTextMode(uint8_t mode);
  platform::TextWindow GetTextWindow();
  void StoreCell(uint16_t segment, uint16_t offset, uint16_t cell);
  uint16_t LoadCell(uint16_t segment, uint16_t offset);
  void FillCells(uint16_t segment, uint16_t offset, uint16_t count, uint16_t cell);
  void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count);

  // BIOS teletype at the hardware cursor.
  void Teletype(const char* text, uint16_t count);
  // The program's own standard output, placed in time among the screen rows.
  void StdOut(const char* text, uint16_t count);
  // The text of one screen row as the user sees it (UTF-8, trailing blanks
  // trimmed), for showing a prompt elsewhere.
  std::string RowText(uint8_t row);
  // End of the run: the last screen drawn or printed, attributes reset.
  void Finish();

 private:
  struct State;
  VideoBuffer buffer_;
  int fd_;
  Output output_;
  bool colour_;
  // (the implementation adds what it needs here)
};

// Code page 437 glyph of a byte, as UTF-8.
const char* Cp437ToUtf8(uint8_t code);

}  // namespace posix

#endif  // MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H
