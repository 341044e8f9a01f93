// The program on a real terminal: a tmux server of the test's own runs it in
// detached panes, and the panes' cells, colours included, are read back.
#ifndef MORVANE_TESTS_SUPPORT_TMUX_H
#define MORVANE_TESTS_SUPPORT_TMUX_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch.h"

namespace support {

// `text` as one word for sh.
std::string ShellQuote(const std::string& text);

// Polls `done` every 20 ms until it holds (true) or `seconds` have passed.
bool WaitFor(const std::function<bool()>& done, int seconds = 60);

// The terminal `tty` is out of canonical mode, as `stty` reports it: a
// program on it waits for single keys, which the terminal passes on by the
// modes of the moment they arrive.
bool KeyAwaited(const std::string& stty, const std::string& tty);

// One cell of a pane. Colours are palette indices (0-7 normal, 8-15 bright,
// 16-255 the extended palette), -1 for the terminal's default, 1000 for a
// direct RGB colour. `attrs` has bit n set for SGR attribute n (1 bold,
// 4 underline, 5 blink, 7 inverse, ...).
struct Cell {
  std::string glyph = " ";
  int fg = -1;
  int bg = -1;
  unsigned attrs = 0;
};
using CellRow = std::vector<Cell>;

// Applies the pen settings in the output of `capture-pane -p -e`, which carry
// over from one line to the next. A line holds only the cells tmux printed;
// the rest of the pane's row is blank in the default colours.
std::vector<CellRow> DecodeCapture(const std::string& text);

// The row's characters without the blanks at its end.
std::string RowText(const CellRow& row);

// The rows as one text, each ending in "\n".
std::string Joined(const std::vector<std::string>& rows);

// A tmux server on a socket of its own, with no configuration file, whatever
// tmux the test itself runs in; killed when the object goes.
class TmuxServer {
 public:
  TmuxServer(std::string tmux, std::string socket);
  ~TmuxServer();
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  Result Command(std::vector<std::string> args) const;

  // A detached session whose one pane, `cols` by `rows`, runs `script` with
  // sh; false (and the reason in `*error`) when tmux refused.
  bool Start(const std::string& session, int cols, int rows, const std::string& script,
             std::string* error) const;

  // A format such as "#{cursor_x}" expanded for the session's pane.
  std::string Display(const std::string& session, const std::string& format) const;

  // The pane's rows as plain text, blanks at their ends removed; with
  // `joined`, a line the terminal wrapped comes back as one row.
  std::vector<std::string> Screen(const std::string& session, bool joined = false) const;

  // The pane's rows with their colours; `joined` as for Screen().
  std::vector<CellRow> Cells(const std::string& session, bool joined = false) const;

 private:
  std::string tmux_, socket_;
};

// A fixture whose tests run the program in panes of a tmux server of their
// own, its socket in a scratch folder. A test is skipped when tmux or stty
// (which tells when a pane's program waits for a key) is not installed, so
// a fixture's own SetUp() calls this one first and stops when it skipped or
// failed.
class PaneTest : public ::testing::Test {
 protected:
  explicit PaneTest(const std::string& prefix) : scratch_(prefix) {}
  void SetUp() override;

  // Runs `command` with sh in the scratch folder, in a `cols` by `rows` pane
  // of its own. After it the shell puts the exit code in the pane's title
  // and writes nothing else: the final screen stays as the program left it,
  // and since tmux reads the pane's output in order, the title shows only
  // once the program's last byte is on the screen.
  void StartInPane(const std::string& session, int cols, int rows, const std::string& command);

  // The exit code in the pane's title; -1 when the run did not end in time.
  int PaneExitCode(const std::string& session) const;

  // Sends `keys` (arguments of send-keys) once the pane's program awaits a
  // key: its terminal out of canonical mode. Keys are taken by the
  // terminal's modes of the moment they arrive.
  void SendKeysWhenAwaited(const std::string& session, std::vector<std::string> keys) const;

  // The pane's rows, wrapped lines joined when `joined_` is set, trailing
  // empty rows dropped.
  std::vector<std::string> Lines(const std::string& session) const;
  // Waits until a row of the pane reads `line`, blanks at its end aside.
  bool Shows(const std::string& session, std::string line) const;
  // The exit code of the run (PaneExitCode), a failure when it did not end.
  int ExitCode(const std::string& session) const;
  // Types `text` once `prompt` is shown and a key is awaited, waits for its
  // echo, and ends the line with Enter.
  void Answer(const std::string& session, const std::string& prompt, const std::string& text) const;

  // The server goes before the folder that holds its socket.
  const Scratch scratch_;
  const std::string dir_ = scratch_.path();
  std::unique_ptr<TmuxServer> server_;
  std::string stty_;
  // The panes are read back with the lines the terminal wrapped joined.
  bool joined_ = false;
};

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_TMUX_H
