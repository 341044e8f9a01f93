// Typing at the program's header prompts on a real terminal: tmux runs a
// creation in a pane of its own, send-keys types, capture-pane reads back.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace {

std::string FindInPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
class TmuxPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = FindInPath("tmux");
    stty_ = FindInPath("stty");
    if (tmux_.empty() || stty_.empty()) GTEST_SKIP() << "tmux is not installed";
    char dir[] = "/tmp/morvane-prompt_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    work_ = dir_ + "/work";
    ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((work_ + "/texts").c_str(), 0755), 0);
    std::ofstream(work_ + "/texts/HELLO.TXT") << "Hello\r\n";
  }

  void TearDown() override {
    if (dir_.empty()) return;
    Tmux({"kill-server"});
    support::RunOptions rm;
    rm.program = "/bin/rm";
    rm.args = {"-rf", dir_};
    support::RunProgram(rm);
  }

  support::Result Tmux(std::vector<std::string> args) {
    support::RunOptions options;
    options.program = tmux_;
    options.args = {"-u", "-S", dir_ + "/socket", "-f", "/dev/null"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = {{"LC_ALL", "C.UTF-8"}};
    options.unset_env = {"TMUX"};
    options.timeout_seconds = 30;
    return support::RunProgram(options);
  }

  // Starts `morvane lib texts -r` (and what `redirect` adds) in the pane.
  void Start(const std::string& redirect) {
    const std::string script = "cd " + Quote(work_) + "; " + Quote(stty_) + " -a > ../before; " +
                               Quote(MORVANE_BINARY) + " lib texts -r" + redirect + "; code=$?; " +
                               Quote(stty_) + " -a > ../after; " +
                               "printf '\\nprompt-exit=%d\\n' \"$code\"; exec sleep 600";
    const support::Result started =
        Tmux({"new-session", "-d", "-s", "p", "-x", "100", "-y", "30", "sh -c " + Quote(script)});
    ASSERT_EQ(started.exit_code, 0) << started.err;
    tty_ = Tmux({"display-message", "-p", "-t", "p", "#{pane_tty}"}).out;
    while (!tty_.empty() && tty_.back() == '\n') tty_.pop_back();
    ASSERT_FALSE(tty_.empty());
  }

  std::vector<std::string> Screen() {
    return support::SplitLines(Tmux({"capture-pane", "-p", "-t", "p"}).out);
  }

  bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  bool Shows(const std::string& line) {
    return WaitFor([&] { return HasLine(Screen(), line); });
  }

  // A key is awaited: the pane's terminal is out of canonical mode. Keys
  // are read by the terminal's rules at the moment they arrive, so each is
  // sent only then.
  void WaitForKeyWait() {
    support::RunOptions options;
    options.program = stty_;
    options.args = {"-a", "-F", tty_};
    ASSERT_TRUE(WaitFor([&] {
      const std::string modes = " " + support::RunProgram(options).out;
      return modes.find(" -icanon") != std::string::npos;
    })) << "no key was awaited";
  }

  void Keys(std::vector<std::string> keys) {
    WaitForKeyWait();
    keys.insert(keys.begin(), {"send-keys", "-t", "p"});
    ASSERT_EQ(Tmux(keys).exit_code, 0);
  }
  void Type(const std::string& text) { Keys({"-l", text}); }

  // The exit code the pane printed, once the run has ended.
  int ExitCode() {
    int code = -1;
    EXPECT_TRUE(WaitFor([&] {
      for (const std::string& line : Screen()) {
        if (line.rfind("prompt-exit=", 0) == 0) {
          code = atoi(line.c_str() + 12);
          return true;
        }
      }
      return false;
    })) << "the run did not end";
    return code;
  }

  std::string tmux_, stty_, dir_, work_, tty_;
};

TEST_F(TmuxPromptTest, TypingWithBackspaceAnArrowAndEnter) {
  Start("");
  // Each step waits for the echo of the last, so that no key arrives while
  // the program is between two key waits.
  Type("Hellx");
  ASSERT_TRUE(Shows("Enter library description: Hellx"));
  Keys({"BSpace"});
  ASSERT_TRUE(Shows("Enter library description: Hell"));
  // No cursor movement in the line: the arrow is ignored.
  Keys({"Left", "o caf\u00e9"});
  ASSERT_TRUE(Shows("Enter library description: Hello caf\u00e9"));
  Keys({"Enter"});
  ASSERT_TRUE(Shows("     Enter library author:"));
  // Enter on an empty line is ignored.
  Keys({"Enter", "Zo\u00eb"});
  ASSERT_TRUE(Shows("     Enter library author: Zo\u00eb"));
  Keys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
  const std::vector<std::string> screen = Screen();
  EXPECT_TRUE(HasLine(screen, "Enter library description: Hello caf\u00e9"));
  EXPECT_TRUE(HasLine(screen, "     Enter library author: Zo\u00eb"));
  EXPECT_EQ(Slurp(dir_ + "/after"), Slurp(dir_ + "/before"));

  // What was typed is the library's header now (é and ë in code page 437).
  support::RunOptions again;
  again.args = {"lib", "texts"};
  again.cwd = work_;
  const support::Result reused = support::RunProgram(again);
  EXPECT_TRUE(HasLine(reused.lines, "Library description: Hello caf\u00e9")) << reused.out;
  EXPECT_TRUE(HasLine(reused.lines, "     Library author: Zo\u00eb")) << reused.out;
  const std::string library = Slurp(work_ + "/LIB.TFL");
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
  ASSERT_TRUE(Shows("Enter library description: abc"));
  Keys({"C-c"});
  EXPECT_EQ(ExitCode(), 255);
  EXPECT_TRUE(HasLine(Screen(), "Enter library description: abc^C"));
  // No library and no temporary file are left behind.
  EXPECT_EQ(Entries(work_), std::set<std::string>{"texts"});
  const std::string before = Slurp(dir_ + "/before");
  ASSERT_NE(before.find(" icanon"), std::string::npos) << before;
  ASSERT_NE(before.find(" echo "), std::string::npos) << before;
  EXPECT_EQ(Slurp(dir_ + "/after"), before);
}

TEST_F(TmuxPromptTest, PromptShownOnTheTerminalWhenOutputIsAFile) {
  Start(" > ../out");
  ASSERT_TRUE(Shows("Enter library description:"));
  Type("Notes");
  ASSERT_TRUE(Shows("Enter library description: Notes"));
  Keys({"Enter"});
  ASSERT_TRUE(Shows("     Enter library author:"));
  Type("Ann");
  ASSERT_TRUE(Shows("     Enter library author: Ann"));
  Keys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
  const std::vector<std::string> screen = Screen();
  EXPECT_TRUE(HasLine(screen, "Enter library description: Notes"));
  EXPECT_TRUE(HasLine(screen, "     Enter library author: Ann"));
  // The screen itself went to the file, as plain text.
  const std::vector<std::string> out = support::SplitLines(Slurp(dir_ + "/out"));
  EXPECT_TRUE(HasLine(out, "Enter library description: Notes"));
  EXPECT_TRUE(HasLine(out, "     Enter library author: Ann"));
  EXPECT_EQ(Slurp(dir_ + "/after"), Slurp(dir_ + "/before"));
}

}  // namespace
