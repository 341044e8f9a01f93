// Presents the video buffer on the host: drawn on the terminal when standard
// output is one (only changed cells, one write per cursor placement), or
// printed as plain text when it is not (each row once it scrolls off the top
// or the program's own output needs it printed, the rest at the end).
#ifndef MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H
#define MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H

#include <stdint.h>

#include <functional>
#include <string>

#include "platform/hostview/video_buffer.h"
#include "platform/platform.h"

namespace posix {

class TerminalVideo {
 public:
  enum class Output : uint8_t {
    kTerminal,  // draw the grid on the terminal as the run goes
    kPlain,     // print every row the run wrote as text at the end
  };

  // Receives the bytes meant for the screen, one call per presentation.
  using Sink = std::function<void(const std::string& bytes)>;

  // fd is where the screen goes (standard output of the program).
  TerminalVideo(int fd, Output output, bool colour);
  TerminalVideo(Sink sink, Output output, bool colour);
  // Chooses by whether fd is a terminal (large enough for 80x25) and NO_COLOR.
  static TerminalVideo ForStdout();

  hostview::VideoBuffer& Buffer() { return buffer_; }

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
  static constexpr uint16_t kCols = hostview::VideoBuffer::kColumns;
  static constexpr uint16_t kRows = hostview::VideoBuffer::kRows;
  // A shadow value no cell can have: the terminal's content there is unknown.
  static constexpr uint32_t kUnknown = 0x10000;

  // What of a cell the terminal has to show: the whole cell, or only its
  // glyph without colour; blank codes count as one.
  uint32_t ShownAs(uint16_t cell) const;
  // Terminal: sends the cells that differ from the shadow, then places the
  // cursor; one write at most.
  void Present();
  void TeletypeChar(uint8_t ch);
  // Moves the displayed page up one row, as the BIOS teletype does.
  void ScrollPage(uint16_t blank);
  // Plain: prints the screen rows from the first not yet printed up to `end`.
  void PrintRowsUpTo(uint16_t end);
  // Plain: prints what is left of the screen, trailing empty rows dropped.
  void PrintRest();
  uint16_t PageBase() const { return static_cast<uint16_t>(buffer_.DisplayPage() * 4096); }

  hostview::VideoBuffer buffer_;
  Sink sink_;
  Output output_;
  bool colour_;

  // Terminal output.
  uint32_t shadow_[kRows][kCols];
  bool clear_pending_ = true;  // the terminal starts with content not ours
  std::string bells_;          // bells to send with the next presentation
  int term_col_ = -1;          // where the terminal's cursor stands, -1: unknown
  int term_row_ = -1;

  // Plain output: rows 0 to printed_ - 1 of the screen are out already.
  uint16_t printed_ = 0;
};

}  // namespace posix

#endif  // MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H
