// Whole runs on a real terminal: a creation typed at its prompts, the
// extraction of that library and a creation that reuses its header, each in
// a tmux pane of its own; the final screen is read back cell by cell,
// characters and colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "support/tmux.h"

namespace {

constexpr int kPaneCols = 100;
constexpr int kPaneRows = 30;
// The program's screen, drawn in the pane's top left corner.
constexpr size_t kGridCols = 80;
constexpr size_t kGridRows = 25;

using fake::Slurp;
using support::Joined;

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

std::string Colours(support::CellRow row) {
  if (row.size() < static_cast<size_t>(kPaneCols)) row.resize(kPaneCols);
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
      std::ofstream(dir_ + "/texts/" + name, std::ios::binary) << bytes;
    }
    lib_ = support::DosFormOf(dir_) + "\\LIB.TFL";
  }

  // Runs the program with `args` in the scratch folder, in a pane of its
  // own.
  void Start(const std::string& session, const std::string& args) {
    StartInPane(session, kPaneCols, kPaneRows, support::ShellQuote(MORVANE_BINARY) + " " + args);
  }

  int ExitCode(const std::string& session) {
    const int code = PaneExitCode(session);
    EXPECT_NE(code, -1) << "the run did not end; the pane shows:\n"
                        << Joined(server_->Screen(session));
    return code;
  }

  bool Shows(const std::string& session, std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return support::WaitFor([&] {
      for (const std::string& row : server_->Screen(session)) {
        if (row == line) return true;
      }
      return false;
    });
  }

  // Types `text` and Enter once the prompt is shown and a key is awaited
  // (the pane's terminal out of canonical mode: keys are taken by the
  // terminal's rules of the moment they arrive).
  void Answer(const std::string& session, const std::string& prompt, const std::string& text) {
    ASSERT_TRUE(Shows(session, prompt)) << "no prompt \"" << prompt << "\"; the pane shows:\n"
                                        << Joined(server_->Screen(session));
    ASSERT_NO_FATAL_FAILURE(SendKeysWhenAwaited(session, {"-l", text}));
    ASSERT_TRUE(Shows(session, prompt + text)) << Joined(server_->Screen(session));
    ASSERT_EQ(server_->Command({"send-keys", "-t", session, "Enter"}).exit_code, 0);
  }

  // The pane, cell by cell: the banner and `lines` on the program's grid in
  // light grey on black, the banner's own colours, the rest of the pane
  // untouched; the cursor at the start of the row after the last line.
  void ExpectScreen(const std::string& session, const std::vector<std::string>& lines) {
    std::string rule;
    for (size_t i = 0; i < kGridCols; ++i) rule += "\u2500";
    std::vector<std::string> text = {"-- Morvane v1.00a26r4",
                                     "-- Textfile library creation & extraction utility", rule};
    const std::vector<std::string> below = Rows(lines);
    text.insert(text.end(), below.begin(), below.end());
    ASSERT_LE(text.size(), kGridRows) << "the lines would scroll";
    const std::string cursor = "0," + std::to_string(text.size());
    text.resize(kPaneRows);

    const std::string grid_row =
        std::string(kGridCols, 'g') + std::string(kPaneCols - kGridCols, '.');
    std::vector<std::string> colours(kGridRows, grid_row);
    colours.resize(kPaneRows, std::string(kPaneCols, '.'));
    colours[0].replace(0, 21, "ddd" + std::string(18, 'W'));
    colours[1].replace(0, 3, "ddd");
    colours[2].replace(0, kGridCols, std::string(kGridCols, 'd'));

    const std::vector<support::CellRow> cells = server_->Cells(session);
    ASSERT_EQ(cells.size(), static_cast<size_t>(kPaneRows));
    for (size_t row = 0; row < cells.size(); ++row) {
      EXPECT_EQ(support::RowText(cells[row]), text[row]) << "row " << row;
      EXPECT_EQ(Colours(cells[row]), colours[row]) << "row " << row;
    }
    EXPECT_EQ(server_->Display(session, "#{cursor_x},#{cursor_y}"), cursor);
  }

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
  for (const auto& [name, bytes] : texts_) EXPECT_EQ(Slurp(dir_ + "/OUT/" + name), bytes) << name;

  ASSERT_NO_FATAL_FAILURE(Start("again", "lib texts"));
  ASSERT_EQ(ExitCode("again"), 0);
  ExpectScreen("again",
               {"Library filename: " + lib_, "        filespec: TEXTS\\*.*", "",
                "Previous library existed; header information loaded (-r command not specified)",
                "", "Library description: Caf\u00e9 notes", "     Library author: Ann Lee", "",
                "Library \"" + lib_ + "\" successfully created [3 files]"});
}

}  // namespace
