// Whole runs on a real terminal: a creation typed at its prompts, the
// extraction of that library and a creation that reuses its header, each in
// a tmux pane of its own; the final screen is read back cell by cell,
// characters and colours. On panes of 80 columns and fewer than 25 rows the
// same runs, a break at a prompt and listings longer than the pane show the
// window onto the grid that holds the rows being written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "support/tmux.h"
#include "tool/version.h"

namespace {

constexpr int kPaneCols = 100;
constexpr int kPaneRows = 30;
// The program's screen, drawn in the pane's top left corner.
constexpr size_t kGridCols = 80;
constexpr size_t kGridRows = 25;

using support::Joined;
using support::ReadFile;

std::vector<std::string> Glyphs(const std::string& utf8) {
  std::vector<std::string> glyphs;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xc0) != 0x80) glyphs.emplace_back();
    glyphs.back() += utf8[i];
  }
  return glyphs;
}

// The rows filled by lines written one after another: a line longer than the
// grid wraps, and one of exactly its width leaves an empty row after it,
// since the cursor wraps before the line end moves it on.
std::vector<std::string> Rows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    const std::vector<std::string> glyphs = Glyphs(line);
    size_t i = 0;
    do {
      std::string row;
      for (size_t col = 0; col < kGridCols && i < glyphs.size(); ++col) row += glyphs[i++];
      rows.push_back(row);
    } while (i < glyphs.size());
    if (!glyphs.empty() && glyphs.size() % kGridCols == 0) rows.emplace_back();
  }
  return rows;
}

// One letter per cell: 'g' light grey on black, 'd' dark grey on black,
// 'W' white on black, '.' the terminal's own colours, '?' any other colours,
// '!' any attribute (bold, blink, ...).
char ColourOf(const support::Cell& cell) {
  if (cell.attrs != 0) return '!';
  if (cell.bg == -1 && cell.fg == -1) return '.';
  if (cell.bg != 0) return '?';
  return cell.fg == 7 ? 'g' : cell.fg == 8 ? 'd' : cell.fg == 15 ? 'W' : '?';
}

std::string Colours(support::CellRow row, size_t cols) {
  if (row.size() < cols) row.resize(cols);
  std::string letters;
  for (const support::Cell& cell : row) letters += ColourOf(cell);
  return letters;
}

class TmuxRunTest : public support::PaneTest {
 protected:
  TmuxRunTest() : PaneTest("/tmp/morvane-tmuxrun_") {}

  void SetUp() override {
    PaneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directory(dir_ + "/texts");
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    texts_ = {{"README.TXT", "Morvane packs text files.\r\nAnd unpacks them.\r\n"},
              {"BYTES.TXT", every_byte + "\x1a"},
              {"EMPTY.TXT", ""}};
    for (const auto& [name, bytes] : texts_) {
      support::WriteFile(dir_ + "/texts/" + name, bytes);
    }
    lib_ = support::DosFormOf(dir_) + "\\LIB.TFL";
  }

  // Runs the program with `args` in the scratch folder, in a pane of its
  // own.
  void Start(const std::string& session, const std::string& args) {
    StartInPane(session, pane_cols_, pane_rows_, support::ShellQuote(MORVANE_BINARY) + " " + args);
  }

  // The pane, cell by cell: the banner and `lines` written on the program's
  // grid in light grey on black, the banner's own colours, the rest of the
  // pane untouched; the cursor at the start of the row after the last line.
  // Where the rows and the cursor's fill more than the pane's height or the
  // grid's 25 rows, the pane shows the last of them.
  void ExpectScreen(const std::string& session, const std::vector<std::string>& lines) {
    std::string rule;
    for (size_t i = 0; i < kGridCols; ++i) rule += "\u2500";
    std::vector<std::string> written = {"-- " MORVANE_TITLE,
                                        "-- Textfile library creation & extraction utility", rule};
    const std::vector<std::string> below = Rows(lines);
    written.insert(written.end(), below.begin(), below.end());
    const size_t cols = static_cast<size_t>(pane_cols_);
    const size_t rows = static_cast<size_t>(pane_rows_);
    const size_t view = std::min(rows, kGridRows);
    const size_t first = written.size() + 1 > view ? written.size() + 1 - view : 0;

    const std::string grid_row = std::string(kGridCols, 'g') + std::string(cols - kGridCols, '.');
    std::vector<std::string> text(rows);
    std::vector<std::string> colours(rows, std::string(cols, '.'));
    for (size_t row = 0; row < view; ++row) {
      const size_t at = first + row;
      if (at < written.size()) text[row] = written[at];
      colours[row] = grid_row;
      if (at == 0) colours[row].replace(0, 21, "ddd" + std::string(18, 'W'));
      if (at == 1) colours[row].replace(0, 3, "ddd");
      if (at == 2) colours[row].replace(0, kGridCols, std::string(kGridCols, 'd'));
    }
    const std::string cursor = "0," + std::to_string(written.size() - first);

    const std::vector<support::CellRow> cells = server_->Cells(session);
    ASSERT_EQ(cells.size(), rows);
    for (size_t row = 0; row < cells.size(); ++row) {
      EXPECT_EQ(support::RowText(cells[row]), text[row]) << "row " << row;
      EXPECT_EQ(Colours(cells[row], cols), colours[row]) << "row " << row;
    }
    EXPECT_EQ(server_->Display(session, "#{cursor_x},#{cursor_y}"), cursor);
  }

  int pane_cols_ = kPaneCols;
  int pane_rows_ = kPaneRows;
  std::string lib_;
  std::vector<std::pair<std::string, std::string>> texts_;
};

TEST_F(TmuxRunTest, CreationExtractionAndReuseOfTheHeader) {
  ASSERT_NO_FATAL_FAILURE(Start("create", "lib texts"));
  ASSERT_NO_FATAL_FAILURE(Answer("create", "Enter library description: ", "Caf\u00e9 notes"));
  ASSERT_NO_FATAL_FAILURE(Answer("create", "     Enter library author: ", "Ann Lee"));
  ASSERT_EQ(ExitCode("create"), 0);
  ExpectScreen("create",
               {"Library filename: " + lib_, "        filespec: TEXTS\\*.*", "",
                "Enter library description: Caf\u00e9 notes", "     Enter library author: Ann Lee",
                "", "Library \"" + lib_ + "\" successfully created [3 files]"});

  ASSERT_NO_FATAL_FAILURE(Start("extract", "lib out -x"));
  ASSERT_EQ(ExitCode("extract"), 0);
  // With this scratch folder the closing line has 83 characters: it wraps.
  ExpectScreen("extract", {"Library filename: " + lib_, " Extraction path: OUT\\", "",
                           "Library description: Caf\u00e9 notes", "     Library author: Ann Lee",
                           "", "3 files extracted successfully from library \"" + lib_ + "\""});
  std::set<std::string> extracted;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/OUT")) {
    extracted.insert(entry.path().filename().string());
  }
  EXPECT_EQ(extracted, (std::set<std::string>{"BYTES.TXT", "EMPTY.TXT", "README.TXT"}));
  for (const auto& [name, bytes] : texts_)
    EXPECT_EQ(ReadFile(dir_ + "/OUT/" + name), bytes) << name;

  ASSERT_NO_FATAL_FAILURE(Start("again", "lib texts"));
  ASSERT_EQ(ExitCode("again"), 0);
  ExpectScreen("again",
               {"Library filename: " + lib_, "        filespec: TEXTS\\*.*", "",
                "Previous library existed; header information loaded (-r command not specified)",
                "", "Library description: Caf\u00e9 notes", "     Library author: Ann Lee", "",
                "Library \"" + lib_ + "\" successfully created [3 files]"});
}

// Panes as wide as the grid and lower: 80x24, the size most terminals open
// with, and 80x20.
class TmuxShortTerminalTest : public TmuxRunTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    TmuxRunTest::SetUp();
    pane_cols_ = static_cast<int>(kGridCols);
    pane_rows_ = GetParam();
  }
};

TEST_P(TmuxShortTerminalTest, PromptsAnsweredInColour) {
  ASSERT_NO_FATAL_FAILURE(Start("create", "lib texts"));
  ASSERT_NO_FATAL_FAILURE(Answer("create", "Enter library description: ", "Notes"));
  ASSERT_NO_FATAL_FAILURE(Answer("create", "     Enter library author: ", "Ann Lee"));
  ASSERT_EQ(ExitCode("create"), 0);
  ExpectScreen("create", {"Library filename: " + lib_, "        filespec: TEXTS\\*.*", "",
                          "Enter library description: Notes", "     Enter library author: Ann Lee",
                          "", "Library \"" + lib_ + "\" successfully created [3 files]"});
}

TEST_P(TmuxShortTerminalTest, BreakAtAPromptShowsCaretCAndKeepsTheLibrary) {
  const std::string old(75, '\0');
  support::WriteFile(dir_ + "/LIB.TFL", old);
  ASSERT_NO_FATAL_FAILURE(Start("break", "lib texts -r"));
  ASSERT_TRUE(Shows("break", "Enter library description: ")) << Joined(server_->Screen("break"));
  ASSERT_NO_FATAL_FAILURE(SendKeysWhenAwaited("break", {"-l", "abc"}));
  ASSERT_TRUE(Shows("break", "Enter library description: abc"));
  ASSERT_NO_FATAL_FAILURE(SendKeysWhenAwaited("break", {"C-c"}));
  ASSERT_EQ(ExitCode("break"), 255);
  ExpectScreen("break", {"Library filename: " + lib_, "        filespec: TEXTS\\*.*", "",
                         "Enter library description: abc^C"});
  EXPECT_EQ(ReadFile(dir_ + "/LIB.TFL"), old);
}

TEST_P(TmuxShortTerminalTest, AGridMadeThisLowAtAPromptGoesOnInAWindow) {
  pane_cols_ = kPaneCols;
  pane_rows_ = kPaneRows;
  ASSERT_NO_FATAL_FAILURE(Start("resize", "lib texts"));
  ASSERT_TRUE(Shows("resize", "Enter library description: "));
  pane_cols_ = static_cast<int>(kGridCols);
  pane_rows_ = GetParam();
  ASSERT_EQ(server_
                ->Command({"resize-window", "-t", "resize", "-x", std::to_string(pane_cols_), "-y",
                           std::to_string(pane_rows_)})
                .exit_code,
            0);
  ASSERT_NO_FATAL_FAILURE(Answer("resize", "Enter library description: ", "Notes"));
  ASSERT_NO_FATAL_FAILURE(Answer("resize", "     Enter library author: ", "Ann"));
  ASSERT_EQ(ExitCode("resize"), 0);
  ExpectScreen("resize", {"Library filename: " + lib_, "        filespec: TEXTS\\*.*", "",
                          "Enter library description: Notes", "     Enter library author: Ann", "",
                          "Library \"" + lib_ + "\" successfully created [3 files]"});
}

// Listings of 12 members (past a 20-row pane, within the grid) and of 30
// (past the grid, which scrolls): the pane shows the rows written last, the
// same rows a pipe gets.
TEST_P(TmuxShortTerminalTest, AListingPastThePaneShowsItsLastRows) {
  for (const int members : {12, 30}) {
    SCOPED_TRACE(std::to_string(members) + " members");
    const std::string folder = dir_ + "/m" + std::to_string(members);
    std::filesystem::create_directory(folder);
    for (int i = 0; i < members; ++i) {
      support::WriteFile(folder + "/F" + std::to_string(i) + ".TXT", std::string(i + 1, 'x'));
    }
    support::RunOptions make;
    make.args = {"m.tfl", folder};
    make.cwd = folder;
    make.stdin_bytes = "Many files\nAnn\n";
    ASSERT_EQ(support::RunProgram(make).exit_code, 0);
    support::RunOptions piped;
    piped.args = {"--list", "m.tfl"};
    piped.cwd = folder;
    const support::Result listed = support::RunProgram(piped);
    ASSERT_EQ(listed.exit_code, 0) << support::Show(listed);
    ASSERT_GT(listed.lines.size(), 3u);
    const std::string session = "list" + std::to_string(members);
    StartInPane(session, pane_cols_, pane_rows_,
                "cd " + support::ShellQuote(folder) + " && " + support::ShellQuote(MORVANE_BINARY) +
                    " --list m.tfl");
    ASSERT_EQ(ExitCode(session), 0);
    ExpectScreen(session, std::vector<std::string>(listed.lines.begin() + 3, listed.lines.end()));
  }
}

INSTANTIATE_TEST_SUITE_P(Panes, TmuxShortTerminalTest, ::testing::Values(24, 20),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "80x" + std::to_string(info.param);
                         });

}  // namespace
