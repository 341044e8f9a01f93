// The program on a real terminal: tmux runs it in a detached session of its
// own, and the pane's cells, colours included, are read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/scratch.h"
#include "support/tmux.h"
#include "tool/version.h"

namespace {

using support::Cell;
using support::RowText;

// The foreground colour of a cell; bright colours may come as bold.
int Fg(const Cell& cell) {
  const bool bold = (cell.attrs & (1u << 1)) != 0;
  return bold && cell.fg >= 0 && cell.fg < 8 ? cell.fg + 8 : cell.fg;
}

// Runs the program with no arguments in a pane of its own.
class TmuxSmokeTest : public support::PaneTest {
 protected:
  TmuxSmokeTest() : PaneTest("/tmp/morvane-tmux_") { joined_ = true; }

  // Runs the program with no arguments in a pane of the given size and
  // returns the pane with its pen settings once the program has ended.
  std::vector<support::CellRow> RunInPane(int cols, int rows, const std::string& env_setting) {
    StartInPane("smoke", cols, rows,
                "env " + env_setting + " " + support::ShellQuote(MORVANE_BINARY));
    if (HasFatalFailure()) return {};
    const int code = ExitCode("smoke");
    if (code == -1) return {};
    exit_line_ = "morvane-exit=" + std::to_string(code);
    return server_->Cells("smoke", true);
  }

  std::string exit_line_;
};

std::string Rule() {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";
  return rule;
}

TEST_F(TmuxSmokeTest, BannerInItsColoursAndTheRule) {
  const auto rows = RunInPane(100, 30, "-u NO_COLOR");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(exit_line_, "morvane-exit=255");
  ASSERT_EQ(RowText(rows[0]), "-- " MORVANE_TITLE);
  ASSERT_EQ(RowText(rows[1]), "-- Textfile library creation & extraction utility");
  ASSERT_EQ(RowText(rows[2]), Rule());
  const struct {
    size_t row, from, to;
    int fg;
  } spans[] = {
      {0, 0, 3, 8},                   // dark grey "-- "
      {0, 3, 21, 15},                 // white name and version
      {1, 0, 3, 8},   {1, 3, 50, 7},  // light grey
      {2, 0, 80, 8},                  // the rule
  };
  for (const auto& span : spans) {
    for (size_t col = span.from; col < span.to; ++col) {
      EXPECT_EQ(Fg(rows[span.row][col]), span.fg) << "row " << span.row << " col " << col;
      EXPECT_EQ(rows[span.row][col].bg, 0) << "row " << span.row << " col " << col;
    }
  }
}

TEST_F(TmuxSmokeTest, NoColorLeavesTheTerminalsColours) {
  const auto rows = RunInPane(100, 30, "NO_COLOR=1");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(exit_line_, "morvane-exit=255");
  ASSERT_EQ(RowText(rows[0]), "-- " MORVANE_TITLE);
  ASSERT_EQ(RowText(rows[2]), Rule());
  for (size_t row = 0; row < 3; ++row) {
    for (size_t col = 0; col < rows[row].size(); ++col) {
      EXPECT_EQ(Fg(rows[row][col]), -1) << "row " << row << " col " << col;
      EXPECT_EQ(rows[row][col].bg, -1) << "row " << row << " col " << col;
    }
  }
}

TEST_F(TmuxSmokeTest, NarrowTerminalGetsPlainLines) {
  const auto rows = RunInPane(60, 40, "-u NO_COLOR");
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(exit_line_, "morvane-exit=255");
  EXPECT_EQ(RowText(rows[0]), "-- " MORVANE_TITLE);
  EXPECT_EQ(RowText(rows[1]), "-- Textfile library creation & extraction utility");
  // capture-pane -J joins the rule's wrapped halves again.
  EXPECT_EQ(RowText(rows[2]), Rule());
  for (size_t row = 0; row < 6; ++row) {
    for (const Cell& cell : rows[row]) EXPECT_EQ(Fg(cell), -1) << "row " << row;
  }
}

}  // namespace
