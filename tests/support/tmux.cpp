/*
 * Runs commands in the panes of a tmux server of the test's own and reads back what the screen
 * shows, as plain rows or as cells with colours and attributes. Every request is a short tmux
 * client run through RunProgram on the server's socket. Since a pane goes its own way meanwhile,
 * tests poll for what they expect instead of sleeping for a fixed time. SetUp has to make the
 * server before a session is started, and the session's script reports the command's exit code
 * through the pane's title.
 */
#include "support/tmux.h"

#include <stdlib.h>

#include <chrono>
#include <thread>
#include <utility>

#include "support/host_files.h"

namespace support {

namespace {

// Numbers of one SGR sequence; sub-parameters after ':' (as in "4:3") stay
// with their parameter.
std::vector<std::vector<int>> SgrParams(const std::string& body) {
  // The list begins with a single 0, so an empty body reads as a reset. "4:3;31" gives {4, 3} and
  // {31}.
  std::vector<std::vector<int>> params(1, std::vector<int>(1, 0));
  for (char c : body) {
    if (c == ';') {
      params.emplace_back(1, 0);
    } else if (c == ':') {
      params.back().push_back(0);
    } else if (c >= '0' && c <= '9') {
      params.back().back() = params.back().back() * 10 + (c - '0');
    }
  }
  return params;
}

// Changes only what the sequence names; the rest of `pen` carries over. Attribute n is kept in bit
// n, so "1;31" sets bit 1 and makes the foreground 1.
void ApplySgr(const std::string& body, Cell* pen) {
  const std::vector<std::vector<int>> params = SgrParams(body);
  for (size_t k = 0; k < params.size(); ++k) {
    const int n = params[k][0];
    if (n == 0) {
      *pen = Cell();
    } else if (n >= 1 && n <= 9) {
      pen->attrs |= 1u << n;
    } else if (n == 22) {
      // Bold (1) and faint (2) share one code that turns them off.
      pen->attrs &= ~((1u << 1) | (1u << 2));
    } else if (n >= 23 && n <= 29) {
      // Codes 23 to 29 turn off attributes 3 to 9: 24 clears bit 4, underline.
      pen->attrs &= ~(1u << (n - 20));
    } else if (n >= 30 && n <= 37) {
      pen->fg = n - 30;
    } else if (n == 39) {
      pen->fg = -1;
    } else if (n >= 40 && n <= 47) {
      pen->bg = n - 40;
    } else if (n == 49) {
      pen->bg = -1;
    } else if (n >= 90 && n <= 97) {
      // The bright colours follow the eight plain ones, as 8 to 15.
      pen->fg = n - 90 + 8;
    } else if (n >= 100 && n <= 107) {
      pen->bg = n - 100 + 8;
    } else if (n == 38 || n == 48 || n == 58) {
      // An extended colour, as "38;5;N" or "38;2;R;G;B", or with colons.
      std::vector<int> spec(params[k].begin() + 1, params[k].end());
      // With semicolons the colour's numbers are parameters of their own and must be used up here,
      // or they would be read as attributes. In "38;5;196;1" two are taken, 5 and 196, and the
      // loop goes on at 1.
      if (spec.empty()) {
        const size_t want = k + 1 < params.size() && params[k + 1][0] == 5 ? 2 : 4;
        for (size_t j = 0; j < want && k + 1 < params.size(); ++j) spec.push_back(params[++k][0]);
      }
      int colour = -1;
      if (spec.size() >= 2 && spec[0] == 5) colour = spec[1];
      // Any RGB colour becomes 1000, outside the palette's 0 to 255, so two different RGB colours
      // compare equal.
      if (!spec.empty() && spec[0] == 2) colour = 1000;
      // An underline colour (58) is read past but not kept.
      if (n == 38) pen->fg = colour;
      if (n == 48) pen->bg = colour;
    }
  }
}

}  // namespace

// Inside single quotes a shell takes everything literally except the quote itself, which is
// written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline, so the condition is asked at least once even with 0 seconds,
  // and a change during the last sleep still counts.
  return done();
}

// A program that reads single keys has switched the terminal's line mode off, which stty shows as
// "-icanon". The space put in front lets the word match at the very start of the output too. If
// stty fails without output, the answer is false and a caller goes on waiting.
bool KeyAwaited(const std::string& stty, const std::string& tty) {
  RunOptions options;
  options.program = stty;
  options.args = {"-a", "-F", tty};
  return (" " + RunProgram(options).out).find(" -icanon") != std::string::npos;
}

std::vector<CellRow> DecodeCapture(const std::string& text) {
  std::vector<CellRow> rows(1);
  // The pen lives across line ends, since a style set in one row holds until a later sequence
  // changes it.
  Cell pen;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7e)) ++end;
      // Of the control sequences only those ending in "m" set a style; others are skipped. One cut
      // off by the end of the text is dropped, and `i` then lies past the end, which stops the
      // loop.
      if (end < text.size() && text[end] == 'm') ApplySgr(text.substr(i + 2, end - i - 2), &pen);
      i = end + 1;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == ']') {
      // A string such as a hyperlink, up to BEL or ESC backslash: no cell.
      size_t end = i + 2;
      while (end < text.size() && text[end] != '\a' && text.compare(end, 2, "\x1b\\") != 0) ++end;
      // BEL is one byte, ESC backslash two.
      i = end < text.size() && text[end] == '\a' ? end + 1 : end + 2;
    } else {
      // The first byte of a UTF-8 character tells its length: 0xC3 begins two bytes, 0xE2 three.
      // Each character makes one cell, even one that is two columns wide on screen.
      const size_t len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
      Cell cell = pen;
      cell.glyph = text.substr(i, len);
      rows.back().push_back(cell);
      i += len;
    }
  }
  // The line end after the last line starts no row.
  if (rows.size() > 1 && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string RowText(const CellRow& row) {
  std::string text;
  for (const Cell& cell : row) text += cell.glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

TmuxServer::TmuxServer(std::string tmux, std::string socket)
    : tmux_(std::move(tmux)), socket_(std::move(socket)) {}

// Ends the sessions too, whose panes would otherwise sleep on. The result is ignored, as there may
// be no server to end if none was started.
TmuxServer::~TmuxServer() { Command({"kill-server"}); }

Result TmuxServer::Command(std::vector<std::string> args) const {
  RunOptions options;
  options.program = tmux_;
  // A socket of its own and an empty configuration keep the user's tmux server and settings out of
  // the test.
  options.args = {"-u", "-S", socket_, "-f", "/dev/null"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = {{"LC_ALL", "C.UTF-8"}};
  // The server's environment becomes the panes': nothing of the test's own
  // terminal or colour wishes goes in.
  options.unset_env = {"TMUX", "TMUX_PANE", "NO_COLOR"};
  options.timeout_seconds = 30;
  return RunProgram(options);
}

bool TmuxServer::Start(const std::string& session, int cols, int rows, const std::string& script,
                       std::string* error) const {
  // tmux hands the last argument to a shell, so the script is quoted once to reach `sh -c` in one
  // piece. "-d" starts the session without a terminal attached.
  const Result started = Command({"new-session", "-d", "-s", session, "-x", std::to_string(cols),
                                  "-y", std::to_string(rows), "sh -c " + ShellQuote(script)});
  if (started.exit_code != 0 && error != nullptr) *error = started.err;
  return started.exit_code == 0;
}

std::string TmuxServer::Display(const std::string& session, const std::string& format) const {
  std::string out = Command({"display-message", "-p", "-t", session, format}).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<std::string> TmuxServer::Screen(const std::string& session, bool joined) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", session};
  if (joined) args.push_back("-J");
  // Trailing spaces are cut from each line below because "-J" keeps them, so rows compare alike
  // with and without it.
  std::vector<std::string> lines = SplitLines(Command(args).out);
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return lines;
}

std::vector<CellRow> TmuxServer::Cells(const std::string& session, bool joined) const {
  // "-e" writes the styles out as escape sequences, and "-N" keeps trailing spaces, which may
  // carry a background colour.
  std::vector<std::string> args = {"capture-pane", "-p", "-e", "-N", "-t", session};
  if (joined) args.push_back("-J");
  return DecodeCapture(Command(args).out);
}

void PaneTest::SetUp() {
  const std::string tmux = FindOnPath("tmux");
  stty_ = FindOnPath("stty");
  if (tmux.empty() || stty_.empty()) GTEST_SKIP() << "tmux is not installed";
  // `dir_` must be set before SetUp runs; it holds the socket and is the folder commands start in.
  ASSERT_FALSE(dir_.empty());
  server_ = std::make_unique<TmuxServer>(tmux, dir_ + "/socket");
}

void PaneTest::StartInPane(const std::string& session, int cols, int rows,
                           const std::string& command) {
  // After the command, printf sets the pane's title to its exit code, such as "morvane-exit=3".
  // The sleep keeps the pane alive, since its screen and title would go with it.
  const std::string script = "cd " + ShellQuote(dir_) + " || exit; " + command +
                             "; printf '\\033]2;morvane-exit=%d\\033\\\\' \"$?\"; exec sleep 600";
  std::string error;
  ASSERT_TRUE(server_->Start(session, cols, rows, script, &error)) << error;
  // Where lines wrap depends on the width, so a pane of another size fails here and not in some
  // later comparison.
  ASSERT_EQ(server_->Display(session, "#{pane_width}x#{pane_height}"),
            std::to_string(cols) + "x" + std::to_string(rows));
}

int PaneTest::PaneExitCode(const std::string& session) const {
  std::string title;
  const bool ended = WaitFor([&] {
    title = server_->Display(session, "#{pane_title}");
    return title.rfind("morvane-exit=", 0) == 0;
  });
  // 13 is the length of "morvane-exit=", so the number starts right behind it. -1 means that the
  // title did not appear in time.
  return ended ? atoi(title.c_str() + 13) : -1;
}

void PaneTest::SendKeysWhenAwaited(const std::string& session,
                                   std::vector<std::string> keys) const {
  const std::string tty = server_->Display(session, "#{pane_tty}");
  ASSERT_FALSE(tty.empty());
  ASSERT_TRUE(WaitFor([&] { return KeyAwaited(stty_, tty); })) << "no key was awaited";
  // `keys` becomes the whole tmux command; a leading "-l" from the caller still lands among the
  // options.
  keys.insert(keys.begin(), {"send-keys", "-t", session});
  ASSERT_EQ(server_->Command(keys).exit_code, 0);
}

std::vector<std::string> PaneTest::Lines(const std::string& session) const {
  std::vector<std::string> lines = server_->Screen(session, joined_);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A row must equal `line` as a whole, not just contain it. The spaces at its end are cut because
// Screen cuts them from the rows: "Name: " is found as "Name:".
bool PaneTest::Shows(const std::string& session, std::string line) const {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return WaitFor([&] {
    for (const std::string& row : Lines(session)) {
      if (row == line) return true;
    }
    return false;
  });
}

int PaneTest::ExitCode(const std::string& session) const {
  const int code = PaneExitCode(session);
  // ASSERT needs a function that returns nothing, so this records the failure and the caller still
  // gets -1.
  EXPECT_NE(code, -1) << "the run did not end; the pane shows:\n" << Joined(Lines(session));
  return code;
}

void PaneTest::Answer(const std::string& session, const std::string& prompt,
                      const std::string& text) const {
  ASSERT_TRUE(Shows(session, prompt)) << "no prompt \"" << prompt << "\"; the pane shows:\n"
                                      << Joined(Lines(session));
  // "-l" types the text as it is, so a word such as "Enter" is not taken for a key. A fatal
  // failure in the helper only leaves the helper, hence the wrapper that ends this function too.
  ASSERT_NO_FATAL_FAILURE(SendKeysWhenAwaited(session, {"-l", text}));
  ASSERT_TRUE(Shows(session, prompt + text)) << Joined(Lines(session));
  // Return is sent only once the typed text has shown up behind the prompt, so the whole answer is
  // in before it is confirmed.
  ASSERT_EQ(server_->Command({"send-keys", "-t", session, "Enter"}).exit_code, 0);
}

}  // namespace support
