// Typing at the program's header prompts on a real terminal: tmux runs a
// creation in a pane of its own, send-keys types, capture-pane reads back.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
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

using support::ShellQuote;

using support::ReadFile;

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  for (std::string line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line == wanted) return true;
  }
  return false;
}

// A creation with -r in a pane of a private tmux server, which is killed at
// the end whatever happens. The terminal's modes are saved with stty before
// the run and after it, in the same pane.
class TmuxPromptTest : public support::PaneTest {
 protected:
  TmuxPromptTest() : PaneTest("/tmp/morvane-prompt_") {}

  void SetUp() override {
    PaneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    work_ = dir_ + "/work";
    ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((work_ + "/texts").c_str(), 0755), 0);
    support::WriteFile(work_ + "/texts/HELLO.TXT", "Hello\r\n");
  }

  // Starts `morvane lib texts -r` (and what `redirect` adds) in the pane.
  void Start(const std::string& redirect) {
    const std::string script =
        "cd " + ShellQuote(work_) + "; " + ShellQuote(stty_) + " -a > ../before; " +
        ShellQuote(MORVANE_BINARY) + " lib texts -r" + redirect + "; code=$?; " +
        ShellQuote(stty_) + " -a > ../after; " + "printf '\\nprompt-exit=%d\\n' \"$code\"; " +
        "printf '\\033]2;morvane-exit=%d\\033\\\\' \"$code\"; exec sleep 600";
    std::string error;
    ASSERT_TRUE(server_->Start("p", 100, 30, script, &error)) << error;
  }

  std::vector<std::string> Screen() { return server_->Screen("p"); }

  void Keys(std::vector<std::string> keys) {
    ASSERT_NO_FATAL_FAILURE(SendKeysWhenAwaited("p", std::move(keys)));
  }
  void Type(const std::string& text) { Keys({"-l", text}); }

  std::string work_;
};

TEST_F(TmuxPromptTest, TypingWithBackspaceAnArrowAndEnter) {
  Start("");
  // Each step waits for the echo of the last, so that no key arrives while
  // the program is between two key waits.
  Type("Hellx");
  ASSERT_TRUE(Shows("p", "Enter library description: Hellx"));
  Keys({"BSpace"});
  ASSERT_TRUE(Shows("p", "Enter library description: Hell"));
  // No cursor movement in the line: the arrow is ignored.
  Keys({"Left", "o caf\u00e9"});
  ASSERT_TRUE(Shows("p", "Enter library description: Hello caf\u00e9"));
  // Ctrl-J, a line feed, ends the line as Enter does.
  Keys({"C-j"});
  ASSERT_TRUE(Shows("p", "     Enter library author:"));
  // Enter on an empty line is ignored.
  Keys({"Enter", "Zo\u00eb"});
  ASSERT_TRUE(Shows("p", "     Enter library author: Zo\u00eb"));
  Keys({"Enter"});
  EXPECT_EQ(ExitCode("p"), 0);
  const std::vector<std::string> screen = Screen();
  EXPECT_TRUE(HasLine(screen, "Enter library description: Hello caf\u00e9"));
  EXPECT_TRUE(HasLine(screen, "     Enter library author: Zo\u00eb"));
  EXPECT_EQ(ReadFile(dir_ + "/after"), ReadFile(dir_ + "/before"));

  // What was typed is the library's header now (é and ë in code page 437).
  support::RunOptions again;
  again.args = {"lib", "texts"};
  again.cwd = work_;
  const support::Result reused = support::RunProgram(again);
  EXPECT_TRUE(HasLine(reused.lines, "Library description: Hello caf\u00e9")) << reused.out;
  EXPECT_TRUE(HasLine(reused.lines, "     Library author: Zo\u00eb")) << reused.out;
  const std::string library = ReadFile(work_ + "/LIB.TFL");
  EXPECT_NE(library.find("\x0a"
                         "Hello caf\x82"),
            std::string::npos);
  EXPECT_NE(library.find("\x03"
                         "Zo\x89"),
            std::string::npos);
}

TEST_F(TmuxPromptTest, CtrlCAtThePromptStopsAndGivesTheTerminalBack) {
  Start("");
  Type("abc");
  ASSERT_TRUE(Shows("p", "Enter library description: abc"));
  Keys({"C-c"});
  EXPECT_EQ(ExitCode("p"), 255);
  EXPECT_TRUE(HasLine(Screen(), "Enter library description: abc^C"));
  // No library and no temporary file are left behind.
  EXPECT_EQ(Entries(work_), std::set<std::string>{"texts"});
  const std::string before = ReadFile(dir_ + "/before");
  ASSERT_NE(before.find(" icanon"), std::string::npos) << before;
  ASSERT_NE(before.find(" echo "), std::string::npos) << before;
  EXPECT_EQ(ReadFile(dir_ + "/after"), before);
}

// SIGTERM, SIGHUP or SIGQUIT at the prompt: the temporary goes, the
// terminal is given back in its own modes, the exit code is 128 plus the
// signal's number.
TEST_F(TmuxPromptTest, EndingSignalAtThePromptGivesTheTerminalBack) {
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    server_->Command({"kill-session", "-t", "p"});
    std::remove((dir_ + "/after").c_str());
    Start("");
    Type("abc");
    ASSERT_TRUE(Shows("p", "Enter library description: abc"));
    EXPECT_EQ(Entries(work_), (std::set<std::string>{support::TemporaryOf("LIB.TFL"), "texts"}));
    // The program is the pane's shell's one child.
    const std::string shell = server_->Display("p", "#{pane_pid}");
    const std::string child = ReadFile("/proc/" + shell + "/task/" + shell + "/children");
    const int pid = atoi(child.c_str());
    ASSERT_GT(pid, 0) << child;
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(ExitCode("p"), 128 + sig);
    EXPECT_EQ(Entries(work_), std::set<std::string>{"texts"});
    EXPECT_EQ(ReadFile(dir_ + "/after"), ReadFile(dir_ + "/before"));
  }
}

TEST_F(TmuxPromptTest, PromptShownOnTheTerminalWhenOutputIsAFile) {
  Start(" > ../out");
  ASSERT_TRUE(Shows("p", "Enter library description:"));
  Type("Notes");
  ASSERT_TRUE(Shows("p", "Enter library description: Notes"));
  Keys({"Enter"});
  ASSERT_TRUE(Shows("p", "     Enter library author:"));
  Type("Ann");
  ASSERT_TRUE(Shows("p", "     Enter library author: Ann"));
  Keys({"Enter"});
  EXPECT_EQ(ExitCode("p"), 0);
  // The terminal shows the screen down to the prompts: which library and
  // which folder the answers are for.
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";
  const std::string lib = support::DosFormOf(work_) + "\\LIB.TFL";
  const std::vector<std::string> wanted = {"-- " MORVANE_TITLE,
                                           "-- Textfile library creation & extraction utility",
                                           rule,
                                           "Library filename: " + lib,
                                           "        filespec: TEXTS\\*.*",
                                           "",
                                           "Enter library description: Notes",
                                           "     Enter library author: Ann",
                                           "",
                                           "prompt-exit=0"};
  std::vector<std::string> screen = Screen();
  ASSERT_GE(screen.size(), wanted.size());
  screen.resize(wanted.size());
  EXPECT_EQ(screen, wanted);
  // The screen itself went to the file, as plain text.
  const std::vector<std::string> out = support::SplitLines(ReadFile(dir_ + "/out"));
  EXPECT_TRUE(HasLine(out, "Enter library description: Notes"));
  EXPECT_TRUE(HasLine(out, "     Enter library author: Ann"));
  EXPECT_EQ(ReadFile(dir_ + "/after"), ReadFile(dir_ + "/before"));
}

}  // namespace
