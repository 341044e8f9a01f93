// One run, three places for its standard output: a pipe, a file and a
// terminal. The exit code and the text are the same in all three: the file
// gets the pipe's bytes exactly, and the terminal's final screen (read back
// through a terminal emulator) shows the pipe's lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#ifdef MORVANE_HAVE_VTERM
#include <vterm.h>
#endif

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "support/utf8.h"
#include "tool/version.h"

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

using support::TextField;
using support::WriteFile;

// A working directory with three texts and two libraries; the file that
// takes a run's output lies beside it, not in it.
struct Workspace {
  Workspace() {
    if (root.empty()) return;
    work = root + "/work";
    mkdir(work.c_str(), 0755);
    mkdir((work + "/texts").c_str(), 0755);
    WriteFile(work + "/texts/A.TXT", "first\n");
    WriteFile(work + "/texts/B.TXT", "second file\n");
    WriteFile(work + "/texts/C.TXT", "");
    // A library with a header and no member: creation keeps the header and
    // never stops at a prompt.
    WriteFile(work + "/LIB.TFL",
              std::string(1, '\0') + TextField("Modes", 36) + TextField("Test", 36));
    WriteFile(work + "/SHORT.TFL", std::string(10, '\0'));
  }
  const support::Scratch scratch{"/tmp/morvane-modes_"};
  const std::string root = scratch.path();
  std::string work;
};

struct Outcome {
  int exit_code = -1;
  std::string text;
};

Outcome ToPipe(const Workspace& s, const std::vector<std::string>& args) {
  support::RunOptions o;
  o.args = args;
  o.cwd = s.work;
  const support::Result r = support::RunProgram(o);
  return {r.exit_code, r.out};
}

Outcome ToFile(const Workspace& s, const std::vector<std::string>& args) {
  support::RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "exec \"$0\" \"$@\" >../screen.txt", MORVANE_BINARY};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.cwd = s.work;
  const support::Result r = support::RunProgram(o);
  return {r.exit_code, support::ReadFile(s.root + "/screen.txt")};
}

// The child's standard output and error on an 80x25 pseudo-terminal; its
// input stays /dev/null. Returns every byte the terminal received.
Outcome ToTerminal(const Workspace& s, const std::vector<std::string>& args) {
  Outcome out;
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return out;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    if (chdir(s.work.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    std::vector<std::string> texts{MORVANE_BINARY};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  char buf[4096];
  for (int waited_ms = 0; waited_ms < 20000;) {
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, 100);
    if (ready == 0) {
      waited_ms += 100;
      continue;
    }
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child and its terminal are gone
    out.text.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(master);
  return out;
}

#ifdef MORVANE_HAVE_VTERM
using support::AppendUtf8;

// The emulated terminal's rows after the bytes, as plain text: trailing
// blanks trimmed, trailing empty rows dropped.
std::vector<std::string> ScreenRows(const std::string& bytes) {
  VTerm* vt = vterm_new(kRows, kCols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  std::vector<std::string> rows;
  for (int r = 0; r < kRows; ++r) {
    std::string row;
    for (int c = 0; c < kCols; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      AppendUtf8(&row, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
    }
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  vterm_free(vt);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}
#endif

struct ModeCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  const char* line;  // a line the text must hold
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase kCases[] = {
    {"NoArgument", {}, 255, "No command line parameters specified"},
    {"OneArgument", {"LIB"}, 255, "Filespec or directory name required"},
    {"Creation", {"LIB", "texts"}, 0, "\" successfully created ["},
    {"Extraction", {"LIB.TFL", "texts", "-x"}, 0, "3 files extracted successfully"},
    {"Refusal", {"LIB.TFL", "texts/A.TXT", "-x"}, 255, "Invalid directory name."},
    {"IoErrorReport", {"SHORT.TFL", "texts", "-x"}, 100, "Runtime error 100 at "},
    {"Help", {"--help"}, 0, "Usage:  "},
    {"Version", {"--version"}, 0, MORVANE_TITLE},
};

class OutputModesTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OutputModesTest, PipeFileAndTerminalAgree) {
  const ModeCase& c = GetParam();
  Workspace s;
  ASSERT_FALSE(s.root.empty());
  if (c.exit_code == 0 && c.args.size() == 3) {
    // Extraction needs the members: pack them first.
    ASSERT_EQ(ToPipe(s, {"LIB", "texts"}).exit_code, 0);
  }

  const Outcome pipe = ToPipe(s, c.args);
  EXPECT_EQ(pipe.exit_code, c.exit_code) << pipe.text;
  EXPECT_NE(pipe.text.find(c.line), std::string::npos) << pipe.text;

  const Outcome file = ToFile(s, c.args);
  EXPECT_EQ(file.exit_code, c.exit_code);
  EXPECT_EQ(file.text, pipe.text);

  const Outcome tty = ToTerminal(s, c.args);
  EXPECT_EQ(tty.exit_code, c.exit_code);
  // The screen is cleared once, as it is taken; the version leaves it alone.
  size_t clears = 0;
  for (size_t at = tty.text.find("\x1b[2J"); at != std::string::npos;
       at = tty.text.find("\x1b[2J", at + 1)) {
    ++clears;
  }
  EXPECT_EQ(clears, c.args == std::vector<std::string>{"--version"} ? 0u : 1u);
#ifdef MORVANE_HAVE_VTERM
  std::vector<std::string> expected;
  for (std::string line : support::SplitLines(pipe.text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    expected.push_back(line);
  }
  EXPECT_EQ(ScreenRows(tty.text), expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(Run, OutputModesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
