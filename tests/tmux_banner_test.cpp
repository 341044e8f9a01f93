// The program on a real terminal: tmux runs it in a detached session of its
// own, and the pane's cells, colours included, are read back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace {

std::string FindInPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// One cell of the pane as capture-pane -e shows it; colours are palette
// indices, -1 for the terminal's default.
struct Cell {
  std::string glyph;
  int fg = -1;
  int bg = -1;
};

// Applies the pen settings of capture-pane -e line by line; the pen carries
// over from one line to the next.
std::vector<std::vector<Cell>> ParseCapture(const std::string& text) {
  std::vector<std::vector<Cell>> rows(1);
  int fg = -1, bg = -1;
  bool bold = false;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> params;
        std::string p = text.substr(i + 2, end - i - 2);
        size_t s = 0;
        while (true) {
          const size_t semi = p.find(';', s);
          const std::string one =
              p.substr(s, semi == std::string::npos ? std::string::npos : semi - s);
          params.push_back(one.empty() ? 0 : atoi(one.c_str()));
          if (semi == std::string::npos) break;
          s = semi + 1;
        }
        for (size_t k = 0; k < params.size(); ++k) {
          const int n = params[k];
          if (n == 0) {
            fg = bg = -1;
            bold = false;
          } else if (n == 1) {
            bold = true;
          } else if (n == 22) {
            bold = false;
          } else if (n >= 30 && n <= 37) {
            fg = n - 30;
          } else if (n == 39) {
            fg = -1;
          } else if (n >= 90 && n <= 97) {
            fg = n - 90 + 8;
          } else if (n >= 40 && n <= 47) {
            bg = n - 40;
          } else if (n == 49) {
            bg = -1;
          } else if (n >= 100 && n <= 107) {
            bg = n - 100 + 8;
          } else if ((n == 38 || n == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            (n == 38 ? fg : bg) = params[k + 2];
            k += 2;
          } else if ((n == 38 || n == 48) && k + 4 < params.size() && params[k + 1] == 2) {
            (n == 38 ? fg : bg) = 1000;  // a direct colour: none of ours
            k += 4;
          }
        }
      }
      i = end + 1;
    } else {
      size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      Cell cell;
      cell.glyph = text.substr(i, len);
      // Bright colours may come as bold.
      cell.fg = bold && fg >= 0 && fg < 8 ? fg + 8 : fg;
      cell.bg = bg;
      rows.back().push_back(cell);
      i += len;
    }
  }
  return rows;
}

std::string Text(const std::vector<Cell>& row) {
  std::string text;
  for (const Cell& cell : row) text += cell.glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A tmux server on a socket of its own, killed at the end whatever happens.
class TmuxSmokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = FindInPath("tmux");
    if (tmux_.empty()) GTEST_SKIP() << "tmux is not installed";
    char dir[] = "/tmp/morvane-tmux_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    socket_ = dir_ + "/socket";
  }

  void TearDown() override {
    if (dir_.empty()) return;
    Tmux({"kill-server"});
    unlink(socket_.c_str());
    rmdir(dir_.c_str());
  }

  support::Result Tmux(std::vector<std::string> args) {
    support::RunOptions options;
    options.program = tmux_;
    options.args = {"-u", "-S", socket_, "-f", "/dev/null"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = {{"LC_ALL", "C.UTF-8"}};
    options.unset_env = {"TMUX"};
    options.timeout_seconds = 30;
    return support::RunProgram(options);
  }

  // Runs the program with no arguments in a pane of the given size and
  // returns the pane with its pen settings once the program has ended.
  std::string RunInPane(int cols, int rows, const std::string& env_setting) {
    const std::string command =
        "env " + env_setting + " " + ShellQuote(MORVANE_BINARY) +
        "; code=$?; printf '\\nmorvane-exit=%d\\n' \"$code\"; exec sleep 600";
    const support::Result started =
        Tmux({"new-session", "-d", "-s", "smoke", "-x", std::to_string(cols), "-y",
              std::to_string(rows), "sh -c " + ShellQuote(command)});
    EXPECT_EQ(started.exit_code, 0) << started.err;
    if (started.exit_code != 0) return std::string();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      const support::Result plain = Tmux({"capture-pane", "-p", "-J", "-t", "smoke"});
      const size_t mark = plain.out.find("morvane-exit=");
      if (mark != std::string::npos && plain.out.find('\n', mark) != std::string::npos) {
        exit_line_ = plain.out.substr(mark, plain.out.find('\n', mark) - mark);
        while (!exit_line_.empty() && exit_line_.back() == ' ') exit_line_.pop_back();
        return Tmux({"capture-pane", "-p", "-e", "-J", "-t", "smoke"}).out;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the program did not end in the pane";
    return std::string();
  }

  std::string tmux_, dir_, socket_, exit_line_;
};

std::string Rule() {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";
  return rule;
}

TEST_F(TmuxSmokeTest, BannerInItsColoursAndTheRule) {
  const auto rows = ParseCapture(RunInPane(100, 30, "-u NO_COLOR"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(exit_line_, "morvane-exit=255");
  ASSERT_EQ(Text(rows[0]), "-- Morvane v1.00a26r4");
  ASSERT_EQ(Text(rows[1]), "-- Textfile library creation & extraction utility");
  ASSERT_EQ(Text(rows[2]), Rule());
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
      EXPECT_EQ(rows[span.row][col].fg, span.fg) << "row " << span.row << " col " << col;
      EXPECT_EQ(rows[span.row][col].bg, 0) << "row " << span.row << " col " << col;
    }
  }
}

TEST_F(TmuxSmokeTest, NoColorLeavesTheTerminalsColours) {
  const auto rows = ParseCapture(RunInPane(100, 30, "NO_COLOR=1"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(exit_line_, "morvane-exit=255");
  ASSERT_EQ(Text(rows[0]), "-- Morvane v1.00a26r4");
  ASSERT_EQ(Text(rows[2]), Rule());
  for (size_t row = 0; row < 3; ++row) {
    for (size_t col = 0; col < rows[row].size(); ++col) {
      EXPECT_EQ(rows[row][col].fg, -1) << "row " << row << " col " << col;
      EXPECT_EQ(rows[row][col].bg, -1) << "row " << row << " col " << col;
    }
  }
}

TEST_F(TmuxSmokeTest, NarrowTerminalGetsPlainLines) {
  const auto rows = ParseCapture(RunInPane(60, 40, "-u NO_COLOR"));
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(exit_line_, "morvane-exit=255");
  EXPECT_EQ(Text(rows[0]), "-- Morvane v1.00a26r4");
  EXPECT_EQ(Text(rows[1]), "-- Textfile library creation & extraction utility");
  // capture-pane -J joins the rule's wrapped halves again.
  EXPECT_EQ(Text(rows[2]), Rule());
  for (size_t row = 0; row < 6; ++row) {
    for (const Cell& cell : rows[row]) EXPECT_EQ(cell.fg, -1) << "row " << row;
  }
}

}  // namespace
