// The text screen of a program hosted on a terminal or a console, in one of
// three forms:
// - the grid: the page drawn as the run goes, by the host's own means;
// - a teletype's transcript, where the host cannot show the grid: each row
//   written once the run has moved past it, the row of a prompt shown while
//   it is typed;
// - plain text, where the screen goes to a file or a pipe: each row once it
//   scrolls off the top or the program's own output needs it written, the
//   rest at the end; a prompt is then shown on the person's terminal, with
//   the rows above it.
// The two text forms are the same on every host: a host gives only the sink
// the rows go to. Freestanding, so that the Windows program links it too.
#ifndef MORVANE_PLATFORM_PC_HOSTED_SCREEN_H
#define MORVANE_PLATFORM_PC_HOSTED_SCREEN_H

#include <stdint.h>

#include "platform/pc/video_buffer.h"
#include "platform/platform.h"

namespace pc {

// Where the rows of a transcript go as text.
class TextSink {
 public:
  // Codes of the page, written as their glyphs.
  virtual void Glyphs(const uint8_t* codes, uint16_t count) = 0;
  // Control codes of the program's own output (a bell), passed as they are.
  virtual void Controls(const char* text, uint16_t count) = 0;
  // A row's end: the host's line end for a file, CR LF on a terminal.
  virtual void LineEnd() = 0;
  // A prompt's row is shown; `new_row` when it was not the live row before.
  virtual void Prompting(bool new_row) { (void)new_row; }
  // The live row, shown as `shown` codes long, written anew from its first
  // column as `codes`, with nothing of the old row left behind.
  virtual void Rewrite(const uint8_t* codes, uint16_t count, uint16_t shown) = 0;
  // Everything written since the last flush goes out now.
  virtual void Flush() {}

 protected:
  ~TextSink() = default;
};

// The codes of a row up to its last non-blank, or to `at_least` columns.
uint16_t RowLength(const VideoBuffer& buffer, uint16_t row, uint16_t at_least);
bool IsBlank(uint8_t code);

// Rows of the displayed page written out as text, each once.
class Transcript {
 public:
  explicit Transcript(const VideoBuffer* buffer) : buffer_(buffer) {}

  TextSink* sink = nullptr;
  // A row scrolling off unprinted is printed first.
  bool keeps_scrolled = true;

  uint16_t Printed() const { return printed_; }
  // From row `printed` on, nothing is out, and no row is live.
  void Restart(uint16_t printed = 0);
  // Writes rows printed to `end` - 1.
  void UpTo(uint16_t end);
  // Writes the rows above the cursor and shows the cursor's row as it stands.
  void ShowLive();
  // Row 0 leaves the screen.
  void ScrolledOff();
  // Writes what is left of the screen, trailing empty rows dropped.
  void Rest();
  // Writes the live row, if one is shown, and the rows above it.
  void EndLive();

 private:
  // Turns the live row as shown into `codes`.
  void Rewrite(const uint8_t* codes, uint16_t count);

  const VideoBuffer* buffer_;
  uint16_t printed_ = 0;                 // rows 0 to printed_ - 1 are out
  int live_row_ = -1;                    // the row shown before it was complete; -1: none
  uint8_t live_[VideoBuffer::kColumns];  // its codes as shown
  uint16_t live_length_ = 0;
};

// The video calls of the seam that only read or change the buffer, under
// the seam's names.
class ScreenBuffer {
 public:
  VideoBuffer& Buffer() { return buffer_; }

  uint8_t BiosModeByte() { return buffer_.Mode(); }
  uint8_t GetVideoMode() { return buffer_.Mode(); }
  void SelectDisplayPage(uint8_t page) { buffer_.SelectDisplayPage(page); }
  void GetCursor(uint8_t* col, uint8_t* row) {
    *col = buffer_.CursorCol();
    *row = buffer_.CursorRow();
  }
  platform::TextWindow GetTextWindow() { return buffer_.Window(); }
  void StoreCell(uint16_t, uint16_t offset, uint16_t cell) { buffer_.Store(offset, cell); }
  uint16_t LoadCell(uint16_t, uint16_t offset) { return buffer_.Load(offset); }
  void FillCells(uint16_t, uint16_t offset, uint16_t count, uint16_t cell) {
    buffer_.Fill(offset, count, cell);
  }

 protected:
  ScreenBuffer() = default;
  ~ScreenBuffer() = default;

  VideoBuffer buffer_;
};

// The video calls of the seam over the buffer, with the text forms; a host
// derives from this for its grid and gives the sinks.
class HostedScreen : public ScreenBuffer {
 public:
  enum class Output : uint8_t {
    kGrid,      // draw the grid as the run goes
    kTeletype,  // write each row once it is complete
    kPlain,     // print every row the run wrote as text
  };

  HostedScreen(const HostedScreen&) = delete;
  HostedScreen& operator=(const HostedScreen&) = delete;

  Output CurrentOutput() const { return output_; }

  void SetCursor(uint8_t page, uint8_t col, uint8_t row);
  void SetTextMode(uint8_t mode);
  void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count);
  // BIOS teletype at the hardware cursor.
  void Teletype(const char* text, uint16_t count);
  // The program's own standard output, placed in time among the screen's
  // rows; its line ends are the sink's. Before the program has taken the
  // grid it is a plain line of text.
  void StdOut(const char* text, uint16_t count);
  // A key is about to be awaited: the prompt's row, and the rows above it
  // not yet shown, are made visible where the person looks.
  void AwaitingKey();
  // End of the run: the last screen drawn, or what is left of it printed.
  void Finish();

 protected:
  static constexpr uint16_t kCols = VideoBuffer::kColumns;
  static constexpr uint16_t kRows = VideoBuffer::kRows;

  explicit HostedScreen(Output output) : output_(output) {}
  ~HostedScreen() = default;

  // The grid, the host's own.
  virtual void Present() = 0;
  virtual void Bell() = 0;
  // Text before the program has taken the grid.
  virtual void Unplaced(const char* text, uint16_t count) = 0;
  virtual void FinishGrid() = 0;
  // Where a prompt is shown while the screen goes to a file; asked once, at
  // the first prompt; null for nowhere.
  virtual TextSink* PromptSink() = 0;
  // Acts on a change of the host's window that it noted.
  virtual void CheckSize() {}

  // After a change the host must see: the grid presented, or the rows the
  // run has moved past written out.
  void Update();
  // The grid gives way to a transcript that goes on from row `printed`.
  void BecomeTeletype(uint16_t printed);
  // The prompt is shown on `sink` from now on.
  void ShowPromptOn(TextSink* sink);
  uint16_t CursorRowOnScreen() const {
    return buffer_.CursorRow() < kRows ? buffer_.CursorRow() : kRows - 1;
  }
  uint16_t CursorColOnScreen() const {
    return buffer_.CursorCol() < kCols ? buffer_.CursorCol() : kCols - 1;
  }
  bool Taken() const { return taken_; }

  Output output_;
  // Teletype and plain output: the transcript on standard output.
  Transcript out_{&buffer_};

 private:
  void TeletypeChar(uint8_t ch);
  // The text forms: what is left of the screen written out, and the
  // prompt's row.
  void WriteRest();
  uint16_t PageBase() const { return static_cast<uint16_t>(buffer_.DisplayPage() * 4096); }

  // The program has written to the screen or placed the cursor.
  bool taken_ = false;
  // Plain output: the prompt's rows on the terminal of the person typing.
  Transcript prompt_{&buffer_};
  bool prompt_asked_ = false;
};

}  // namespace pc

#endif  // MORVANE_PLATFORM_PC_HOSTED_SCREEN_H
