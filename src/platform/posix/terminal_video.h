// Presents the video buffer on the host, in one of three forms:
// - a terminal of at least 80 columns: the grid drawn as the run goes (only
//   changed cells, one write per cursor placement); one of fewer than 25 rows
//   shows a window of its height onto the grid, moved with the cursor;
// - a narrower terminal, or one made narrower during the run: a teletype's
//   transcript, each row written once when the run has moved past it, the
//   row of a prompt shown while it is typed;
// - not a terminal: the rows as plain text, each once it scrolls off the top
//   or the program's own output needs it printed, the rest at the end; a
//   prompt is then shown on the controlling terminal, with the rows above it.
#ifndef MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H
#define MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H

#include <stdint.h>

#include <functional>
#include <string>

#include "platform/pc/video_buffer.h"
#include "platform/platform.h"

namespace posix {

class TerminalVideo {
 public:
  enum class Output : uint8_t {
    kTerminal,  // draw the grid on the terminal as the run goes
    kTeletype,  // write each row on the terminal once it is complete
    kPlain,     // print every row the run wrote as text
  };

  // Receives the bytes meant for the screen, one call per presentation.
  using Sink = std::function<void(const std::string& bytes)>;

  // fd is where the screen goes (standard output of the program); a terminal
  // there is asked for its size.
  TerminalVideo(int fd, Output output, bool colour);
  // `cols` and `rows`: the size of the terminal behind the sink.
  TerminalVideo(Sink sink, Output output, bool colour, uint16_t cols = kCols,
                uint16_t rows = kRows);
  ~TerminalVideo();
  TerminalVideo(const TerminalVideo&) = delete;
  TerminalVideo& operator=(const TerminalVideo&) = delete;
  // Chooses by what standard output is (a terminal, and its size) and NO_COLOR.
  static TerminalVideo ForStdout();

  pc::VideoBuffer& Buffer() { return buffer_; }
  Output CurrentOutput() const { return output_; }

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
  // Before the program has taken the screen it is a plain line of text.
  void StdOut(const char* text, uint16_t count);
  // The text of one screen row as the user sees it (UTF-8, trailing blanks
  // trimmed).
  std::string RowText(uint8_t row);

  // A key is about to be awaited from the terminal: the prompt's row, and
  // the rows above it not yet shown, are made visible where the person looks.
  void AwaitingKey();
  // Where a prompt is shown when the screen goes elsewhere (plain output):
  // by default the controlling terminal, opened at the first prompt.
  void ShowPromptOn(Sink sink, uint16_t cols);
  // The terminal behind the screen now has `cols` by `rows` cells. A grid
  // that is no longer as wide as the terminal becomes a teletype's transcript
  // for the rest of the run; one that still is gets drawn whole again, in a
  // window of the terminal's new height.
  void Resized(uint16_t cols, uint16_t rows);

  // The terminal echoed a control key (the ^C of a SIGINT) at its cursor:
  // what the two cells there show, and where its cursor stands, are unknown.
  void KeyEchoed();
  // End of the run: the last screen drawn or printed, attributes reset.
  void Finish();

 private:
  static constexpr uint16_t kCols = pc::VideoBuffer::kColumns;
  static constexpr uint16_t kRows = pc::VideoBuffer::kRows;
  // A shadow value no cell can have: the terminal's content there is unknown.
  static constexpr uint32_t kUnknown = 0x10000;

  // Rows written out as text, each once: the screen's transcript on standard
  // output, or on the terminal that shows a prompt for it.
  struct Transcript {
    Sink sink;
    const char* line_end = "\n";
    int fd = -1;                 // a terminal, asked for its width before a prompt
    uint16_t width = kCols;      // columns of the terminal, where a long row wraps
    uint16_t printed = 0;        // rows 0 to printed - 1 are out
    int live_row = -1;           // the row shown before it was complete; -1: none
    std::string live;            // its codes as shown
    bool keeps_scrolled = true;  // a row scrolling off unprinted is printed first
  };

  // What of a cell the terminal has to show: the whole cell, or only its
  // glyph without colour; blank codes count as one.
  uint32_t ShownAs(uint16_t cell) const;
  // After a change the terminal must see: the grid presented, or the rows
  // the run has moved past written out.
  void Update();
  // Terminal: sends the cells that differ from the shadow, then places the
  // cursor; one write at most.
  void Present();
  void TeletypeChar(uint8_t ch);
  // Moves the displayed page up one row, as the BIOS teletype does.
  void ScrollPage(uint16_t blank);
  // Acts on a change of the terminal's size that the signal handler noted.
  void CheckSize();

  // The codes of a row up to its last non-blank, or to `at_least` columns.
  std::string RowCodes(uint16_t row, uint16_t at_least) const;
  // The bytes that write rows printed to `end` - 1 of `t`.
  std::string RowsUpTo(Transcript* t, uint16_t end);
  // The bytes that turn the live row as shown into `codes`.
  static std::string Rewrite(Transcript* t, const std::string& codes);
  // Writes the rows above the cursor and shows the cursor's row as it stands.
  void ShowLive(Transcript* t);
  // Row 0 leaves the screen.
  void ScrolledOff(Transcript* t);
  // Prints what is left of the screen, trailing empty rows dropped.
  void PrintRest(Transcript* t);
  uint16_t PageBase() const { return static_cast<uint16_t>(buffer_.DisplayPage() * 4096); }
  uint16_t CursorRowOnScreen() const;
  uint16_t CursorColOnScreen() const;
  // Rows of the grid the terminal shows at once.
  uint16_t ViewRows() const { return rows_ > 0 && rows_ < kRows ? rows_ : kRows; }

  pc::VideoBuffer buffer_;
  Sink sink_;
  Output output_;
  bool colour_;
  int fd_ = -1;  // standard output when it is the terminal, for its size
  uint16_t cols_;
  uint16_t rows_;
  // The program has written to the screen or placed the cursor.
  bool taken_ = false;

  // Terminal output. The shadow is indexed by the terminal's rows, which
  // show the grid's rows from top_ on.
  uint32_t shadow_[kRows][kCols];
  uint16_t top_ = 0;
  bool clear_pending_ = true;  // the terminal starts with content not ours
  std::string bells_;          // bells to send with the next presentation
  int term_col_ = -1;          // where the terminal's cursor stands, -1: unknown
  int term_row_ = -1;

  // Teletype and plain output: the transcript on standard output.
  Transcript out_;
  // Plain output: the prompt's rows on the terminal of the person typing.
  Transcript prompt_;
  bool prompt_tried_ = false;
  int prompt_fd_ = -1;  // opened here, closed with the video
};

// Notes SIGWINCH, on which a drawn grid checks whether it still fits.
void WatchTerminalSize();

}  // namespace posix

#endif  // MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H
