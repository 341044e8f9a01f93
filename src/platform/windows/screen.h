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

#include "platform/pc/hosted_screen.h"

namespace win {

class Screen final : public pc::HostedScreen {
 public:
  Screen() : HostedScreen(Output::kPlain) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Chooses the output by what `out` is: a console and its window's size,
  // or anything else.
  void Start(HANDLE out);

 private:
  // A shadow value no cell can have: what the console shows there is unknown.
  static constexpr uint32_t kUnknown = 0x10000;

  // Where rows go as text: the console (UTF-16) or a file or pipe (UTF-8).
  class HandleSink final : public pc::TextSink {
   public:
    void Glyphs(const uint8_t* codes, uint16_t count) override;
    void Controls(const char* text, uint16_t count) override;
    void LineEnd() override { Text(L"\r\n", 2); }
    void Prompting(bool new_row) override;
    void Rewrite(const uint8_t* codes, uint16_t count, uint16_t shown) override;
    void Text(const wchar_t* text, uint16_t count);

    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
    COORD live_at{0, 0};  // where the live row began on the console
  };

  // Sends the cells that differ from the shadow, then places the cursor.
  void Present() override;
  void Bell() override { ++bells_; }
  void Unplaced(const char* text, uint16_t count) override { out_sink_.Controls(text, count); }
  void FinishGrid() override { Present(); }
  pc::TextSink* PromptSink() override;
  // The rows below the console's text that the page takes, once.
  void TakePlace();
  bool WindowFits();

  HANDLE out_handle_ = INVALID_HANDLE_VALUE;
  // Grid output.
  bool placed_ = false;  // the page's rows are taken
  SHORT origin_ = 0;     // the console row of the page's row 0
  uint32_t shadow_[kRows][kCols];
  int bells_ = 0;
  int cursor_col_ = -1;  // where the console's cursor was put, -1: unknown
  int cursor_row_ = -1;

  HandleSink out_sink_;
  HandleSink prompt_sink_;
};

}  // namespace win

#endif  // MORVANE_PLATFORM_WINDOWS_SCREEN_H
