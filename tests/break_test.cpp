// Ctrl-C during the work of a run that asks for no key: a SIGINT that comes
// while a member is written, whether the keys come from a pipe, from
// nowhere, or from a terminal (tmux), stops the run once that member is
// whole. Creation leaves the old library as it was and no temporary;
// extraction leaves the members before and that one whole, and no file of
// the next. "^C" closes the screen, and the exit code is 255. Keys typed on
// the terminal during a run stay there for the next program.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;

using support::ReadFile;
using support::WriteFile;

const std::vector<support::Member> kMembers = {
    {"A.TXT", "first\r\n"}, {"B.TXT", "second\r\n"}, {"C.TXT", "third\r\n"}};

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

enum class Input { kNone, kOpenPipe };

struct PipeCase {
  const char* name;
  bool extraction;
  Input input;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class BreakTest : public ::testing::TestWithParam<PipeCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(s_.path().empty());
    fs::create_directory(s_.Sub("TEXTS"));
    for (const support::Member& m : kMembers) WriteFile(s_.Sub("TEXTS/") + m.name, m.data);
    WriteFile(s_.Sub("LIB.TFL"), old_);
    WriteFile(s_.Sub("NEW.TFL"), support::LibraryImage("New", "Me", kMembers));
  }

  const support::Scratch s_{"/tmp/morvane-break_"};
  const std::string old_ = support::LibraryImage("Old", "Me", {{"OLD.TXT", "old"}});
};

TEST_P(BreakTest, ASigintDuringAMemberStopsAfterIt) {
  const PipeCase& c = GetParam();
  support::RunOptions o;
  o.program = MORVANE_INSTRUMENTED_BINARY;
  o.cwd = s_.path();
  // Creation writes its header and index first.
  o.args = c.extraction ? std::vector<std::string>{"NEW.TFL", "OUT", "-x"}
                        : std::vector<std::string>{"LIB", "TEXTS"};
  o.pause_at = c.extraction ? "write:2" : "write:4";
  o.while_paused = [] {};
  o.signal_while_paused = SIGINT;
  if (c.input == Input::kOpenPipe) {
    o.stdin_bytes = "";
    o.hold_stdin = true;
  }
  const support::Result r = support::RunProgram(o);
  ASSERT_TRUE(r.paused) << r.out;
  EXPECT_EQ(r.exit_code, 255) << r.out;
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back().substr(r.lines.back().size() < 2 ? 0 : r.lines.back().size() - 2), "^C")
      << r.out;
  EXPECT_EQ(r.out.find("successfully"), std::string::npos) << r.out;
  if (c.extraction) {
    EXPECT_EQ(Names(s_.Sub("OUT")), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(ReadFile(s_.Sub("OUT/B.TXT")), "second\r\n");
  } else {
    EXPECT_EQ(ReadFile(s_.Sub("LIB.TFL")), old_);
    EXPECT_EQ(Names(s_.path()), (std::vector<std::string>{"LIB.TFL", "NEW.TFL", "TEXTS"}));
  }
}

const PipeCase kPipeCases[] = {
    {"CreationWithoutInput", false, Input::kNone},
    {"CreationFromAnOpenPipe", false, Input::kOpenPipe},
    {"ExtractionWithoutInput", true, Input::kNone},
    {"ExtractionFromAnOpenPipe", true, Input::kOpenPipe},
};

INSTANTIATE_TEST_SUITE_P(Inputs, BreakTest, ::testing::ValuesIn(kPipeCases),
                         [](const ::testing::TestParamInfo<PipeCase>& info) {
                           return std::string(info.param.name);
                         });

// On a terminal: the run pauses inside a member's write, keys are typed,
// and the run goes on.
class TmuxBreakTest : public support::PaneTest {
 protected:
  TmuxBreakTest() : PaneTest("/tmp/morvane-tmuxbreak_") {}

  void SetUp() override {
    PaneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directory(dir_ + "/texts");
    for (const support::Member& m : kMembers) WriteFile(dir_ + "/texts/" + m.name, m.data);
    WriteFile(dir_ + "/NEW.TFL", support::LibraryImage("New", "Me", kMembers));
  }

  // Starts `args` paused at `pause`; the shell then reads one line and
  // keeps it in NEXT, as the next program would.
  void StartPaused(const std::string& session, const std::string& args, const std::string& pause) {
    StartInPane(session, 100, 30,
                "trap 'echo interrupted >INT' INT; echo $$ >shell.pid; MORVANE_PAUSE=" + pause +
                    " " + support::ShellQuote(MORVANE_INSTRUMENTED_BINARY) + " " + args +
                    "; code=$?; read -r next; printf %s \"$next\" >NEXT; (exit $code)");
    ASSERT_TRUE(support::WaitFor([&] { return Paused() != 0; }, 20)) << "never paused";
  }

  // The program's process, once it has stopped itself.
  int Paused() const {
    const std::string shell = ReadFile(dir_ + "/shell.pid");
    if (shell.empty()) return 0;
    const std::string children = ReadFile("/proc/" + std::to_string(std::stoi(shell)) + "/task/" +
                                          std::to_string(std::stoi(shell)) + "/children");
    if (children.empty()) return 0;
    const int pid = std::stoi(children);
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "T") == 0 ? pid : 0;
  }

  void Keys(const std::string& session, std::vector<std::string> keys) const {
    keys.insert(keys.begin(), {"send-keys", "-t", session});
    ASSERT_EQ(server_->Command(keys).exit_code, 0);
  }
};

TEST_F(TmuxBreakTest, CtrlCDuringAMemberStopsAfterItWithCaretC) {
  ASSERT_NO_FATAL_FAILURE(StartPaused("x", "NEW.TFL OUT -x", "write:2"));
  const int pid = Paused();
  ASSERT_NO_FATAL_FAILURE(Keys("x", {"C-c"}));
  // The terminal's SIGINT reaches the stopped program once it goes on.
  kill(pid, SIGCONT);
  ASSERT_NO_FATAL_FAILURE(Keys("x", {"Enter"}));
  ASSERT_EQ(PaneExitCode("x"), 255);
  EXPECT_EQ(Names(dir_ + "/OUT"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(ReadFile(dir_ + "/OUT/B.TXT"), "second\r\n");
  const std::vector<std::string> rows = server_->Screen("x");
  int carets = 0;
  for (const std::string& row : rows) {
    for (size_t at = row.find("^C"); at != std::string::npos; at = row.find("^C", at + 1)) {
      ++carets;
    }
    EXPECT_EQ(row.find("successfully"), std::string::npos) << row;
  }
  EXPECT_EQ(carets, 1) << support::Joined(rows);
}

TEST_F(TmuxBreakTest, KeysTypedDuringARunStayForTheNextProgram) {
  ASSERT_NO_FATAL_FAILURE(StartPaused("k", "NEW.TFL OUT -x", "write:2"));
  const int pid = Paused();
  ASSERT_NO_FATAL_FAILURE(Keys("k", {"-l", "typed ahead"}));
  ASSERT_NO_FATAL_FAILURE(Keys("k", {"Enter"}));
  kill(pid, SIGCONT);
  ASSERT_EQ(PaneExitCode("k"), 0);
  EXPECT_EQ(Names(dir_ + "/OUT"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_EQ(ReadFile(dir_ + "/NEXT"), "typed ahead");
}

}  // namespace
