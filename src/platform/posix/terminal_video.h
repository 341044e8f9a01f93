// Presents the video buffer on the host, in one of three forms:
// - a terminal of at least 80 columns: the grid drawn as the run goes (only
//   changed cells, one write per cursor placement); one of fewer than 25 rows
//   shows a window of its height onto the grid, moved with the cursor;
// - a narrower terminal, one made narrower during the run, or one whose TERM
//   is dumb or unset: a teletype's transcript, each row written once when
//   the run has moved past it, the row of a prompt shown while it is typed;
// - not a terminal: the rows as plain text, each once it scrolls off the top
//   or the program's own output needs it printed, the rest at the end; a
//   prompt is then shown on the controlling terminal, with the rows above it.
#ifndef MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H
#define MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H

#include <stdint.h>

#include <functional>
#include <string>

#include "platform/pc/hosted_screen.h"

namespace posix {

class TerminalVideo final : public pc::HostedScreen {
 public:
  using Output = pc::HostedScreen::Output;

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

  // The text of one screen row as the user sees it (UTF-8, trailing blanks
  // trimmed).
  std::string RowText(uint8_t row);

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

 private:
  // A shadow value no cell can have: the terminal's content there is unknown.
  static constexpr uint32_t kUnknown = 0x10000;

  // Rows as UTF-8 text on a byte stream, gathered into one write.
  class StreamSink final : public pc::TextSink {
   public:
    void Glyphs(const uint8_t* codes, uint16_t count) override;
    void Controls(const char* text, uint16_t count) override { pending.append(text, count); }
    void LineEnd() override { pending += line_end; }
    void Prompting(bool new_row) override;
    void Rewrite(const uint8_t* codes, uint16_t count, uint16_t shown) override;
    void Flush() override;

    Sink write;
    std::string pending;
    // A terminal's output is left in its own modes, which need not add the
    // carriage return.
    const char* line_end = "\r\n";
    int fd = -1;             // a terminal, asked for its width before a prompt
    uint16_t width = kCols;  // columns of the terminal, where a long row wraps
  };

  // What of a cell the terminal has to show: the whole cell, or only its
  // glyph without colour; blank codes count as one.
  uint32_t ShownAs(uint16_t cell) const;
  // Sends the cells that differ from the shadow, then places the cursor;
  // one write at most.
  void Present() override;
  void Bell() override { bells_ += '\a'; }
  void Unplaced(const char* text, uint16_t count) override { sink_(std::string(text, count)); }
  void FinishGrid() override;
  pc::TextSink* PromptSink() override;
  // Acts on a change of the terminal's size that the signal handler noted.
  void CheckSize() override;
  // Rows of the grid the terminal shows at once.
  uint16_t ViewRows() const { return rows_ > 0 && rows_ < kRows ? rows_ : kRows; }

  Sink sink_;
  bool colour_;
  int fd_ = -1;  // standard output when it is the terminal, for its size
  uint16_t cols_;
  uint16_t rows_;

  // Grid output. The shadow is indexed by the terminal's rows, which show
  // the grid's rows from top_ on.
  uint32_t shadow_[kRows][kCols];
  uint16_t top_ = 0;
  bool clear_pending_ = true;  // the terminal starts with content not ours
  std::string bells_;          // bells to send with the next presentation
  int term_col_ = -1;          // where the terminal's cursor stands, -1: unknown
  int term_row_ = -1;

  StreamSink out_sink_;
  StreamSink prompt_sink_;
  int prompt_fd_ = -1;  // opened here, closed with the video
};

// Notes SIGWINCH, on which a drawn grid checks whether it still fits.
void WatchTerminalSize();

}  // namespace posix

#endif  // MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_H
