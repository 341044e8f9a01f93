// The text buffer of the Windows program and how it is shown, as the Linux
// build shows it on a terminal:
// - a console window of at least 80x25: the page drawn as cells with
//   WriteConsoleOutputW (characters through the code page 437 table,
//   attributes as they are), on the 25 rows below what the console showed
//   before, which stays; the hardware cursor is the console's cursor;
// - a smaller window: the rows written as text, each once the run has moved
//   past it, the row of a prompt shown while it is typed;
// - standard output not a console (a file, a pipe): the rows as plain text
//   in UTF-8, each once it scrolls off the top, the rest at the end; a
//   prompt is then shown on the console, if there is one.
#ifndef MORVANE_PLATFORM_WINDOWS_SCREEN_H
#define MORVANE_PLATFORM_WINDOWS_SCREEN_H

#include <stdint.h>
#include <windows.h>

#include "platform/pc/video_buffer.h"
#include "platform/platform.h"

namespace win {

class Screen {
 public:
  enum class Output : uint8_t { kGrid, kTeletype, kPlain };

  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Chooses the output by what `out` is: a console and its window's size,
  // or anything else.
  void Start(HANDLE out);
  Output CurrentOutput() const { return output_; }
  pc::VideoBuffer& Buffer() { return buffer_; }

  uint8_t Mode() const { return buffer_.Mode(); }
  void SelectDisplayPage(uint8_t page) { buffer_.SelectDisplayPage(page); }
  void SetCursor(uint8_t page, uint8_t col, uint8_t row);
  void GetCursor(uint8_t* col, uint8_t* row) const;
  void SetTextMode(uint8_t mode);
  platform::TextWindow Window() const { return buffer_.Window(); }
  void StoreCell(uint16_t offset, uint16_t cell) { buffer_.Store(offset, cell); }
  uint16_t LoadCell(uint16_t offset) const { return buffer_.Load(offset); }
  void FillCells(uint16_t offset, uint16_t count, uint16_t cell) {
    buffer_.Fill(offset, count, cell);
  }
  void MoveCells(uint16_t to, uint16_t from, uint16_t count);

  // BIOS teletype output at the hardware cursor.
  void Teletype(const char* text, uint16_t count);
  // The program's own standard output, placed in time among the screen's
  // rows; before the program has taken the screen, a plain line of text.
  void StdOut(const char* text, uint16_t count);
  // A key is about to be awaited at the console: the prompt is made visible.
  void AwaitingKey();
  // End of the run: the page drawn, or what is left of it printed.
  void Finish();

 private:
  static constexpr uint16_t kCols = pc::VideoBuffer::kColumns;
  static constexpr uint16_t kRows = pc::VideoBuffer::kRows;
  // A shadow value no cell can have: what the console shows there is unknown.
  static constexpr uint32_t kUnknown = 0x10000;

  // Where rows go as text: the console (UTF-16) or a file or pipe (UTF-8).
  struct Sink {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
  };
  // Rows written out as text, each once.
  struct Transcript {
    Sink sink;
    uint16_t printed = 0;  // rows 0 to printed - 1 are out
    int live_row = -1;     // the row shown before it was complete; -1: none
    uint8_t live[kCols];   // its codes as shown
    uint8_t live_length = 0;
    COORD live_at{0, 0};         // where it began on the console
    bool keeps_scrolled = true;  // a row scrolling off unprinted is printed first
  };

  void Update();
  // Sends the cells that differ from the shadow, then places the cursor.
  void Present();
  // The rows below the console's text that the page takes, once.
  void TakePlace();
  void TeletypeChar(uint8_t ch);
  bool WindowFits();

  uint16_t RowLength(uint16_t row, uint16_t at_least) const;
  void Emit(const Sink& sink, const uint8_t* codes, uint16_t count);
  void EmitText(const Sink& sink, const wchar_t* text, uint16_t count);
  void RowsUpTo(Transcript* t, uint16_t end);
  void Rewrite(Transcript* t, const uint8_t* codes, uint16_t count);
  void ShowLive(Transcript* t);
  void ScrolledOff(Transcript* t);
  void PrintRest(Transcript* t);
  void ToTeletype();
  uint16_t CursorRowOnScreen() const;
  uint16_t PageBase() const { return static_cast<uint16_t>(buffer_.DisplayPage() * 4096); }

  pc::VideoBuffer buffer_;
  Output output_ = Output::kPlain;
  HANDLE out_handle_ = INVALID_HANDLE_VALUE;
  // The program has written to the screen or placed the cursor.
  bool taken_ = false;

  // Grid output.
  bool placed_ = false;  // the page's rows are taken
  SHORT origin_ = 0;     // the console row of the page's row 0
  uint32_t shadow_[kRows][kCols];
  int bells_ = 0;
  int cursor_col_ = -1;  // where the console's cursor was put, -1: unknown
  int cursor_row_ = -1;

  // Teletype and plain output: the transcript on standard output.
  Transcript out_;
  // Plain output: the prompt's rows on the console of the person typing.
  Transcript prompt_;
  bool prompt_tried_ = false;
};

}  // namespace win

#endif  // MORVANE_PLATFORM_WINDOWS_SCREEN_H
