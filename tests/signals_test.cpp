// A creation ended from outside by SIGTERM, SIGHUP or SIGQUIT: at its
// header prompt, and in the middle of its member loop. The temporary is
// gone before the program ends, the old library is byte for byte as it
// was, and the exit code is 128 plus the signal's number. A run killed
// outright (SIGKILL) cannot clean up; the next run does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

using support::WriteFile;

enum class When { kAtThePrompt, kInTheMemberLoop };

struct SignalCase {
  const char* name;
  int signal;
  When when;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

const SignalCase kCases[] = {
    {"TermAtThePrompt", SIGTERM, When::kAtThePrompt},
    {"HupAtThePrompt", SIGHUP, When::kAtThePrompt},
    {"QuitAtThePrompt", SIGQUIT, When::kAtThePrompt},
    {"TermInTheMemberLoop", SIGTERM, When::kInTheMemberLoop},
    {"HupInTheMemberLoop", SIGHUP, When::kInTheMemberLoop},
    {"QuitInTheMemberLoop", SIGQUIT, When::kInTheMemberLoop},
};

class SignalTest : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(s_.path().empty());
    fs::create_directory(s_.Sub("TEXTS"));
    for (int i = 0; i < 200; ++i) {
      char name[16];
      snprintf(name, sizeof name, "T%03d.TXT", i);
      WriteFile(s_.Sub("TEXTS/") + name, std::string(1000 + static_cast<size_t>(i), 't'));
    }
    WriteFile(s_.Sub("LIB.TFL"), old_);
  }

  support::RunOptions Creation() const {
    support::RunOptions o;
    o.args = {"LIB", "TEXTS", "-r"};
    o.cwd = s_.path();
    o.timeout_seconds = 30;
    return o;
  }

  // The state a signal (or a kill) must leave: the old library alone.
  void ExpectOldLibraryOnly() const {
    EXPECT_EQ(support::ReadFile(s_.Sub("LIB.TFL")), old_);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(s_.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LIB.TFL", "TEXTS"}));
  }

  const support::Scratch s_{"/tmp/morvane-signal_"};
  const std::string old_ = support::LibraryImage("Old", "Me", {{"OLD.TXT", "old"}});
};

TEST_P(SignalTest, RemovesTheTemporaryAndKeepsTheOldLibrary) {
  const SignalCase& c = GetParam();
  support::RunOptions o = Creation();
  if (c.when == When::kAtThePrompt) {
    // The input stays open and empty: the run waits at the prompt, its
    // temporary made.
    o.stdin_bytes = "";
    o.hold_stdin = true;
    const std::string temporary = s_.Sub(support::TemporaryOf("LIB.TFL"));
    o.signal_when = [temporary] { return fs::exists(temporary); };
    o.signal = c.signal;
  } else {
    // strace sends the signal as the program enters its 100th read: one of
    // the member files, with the temporary half written.
    const std::string strace = support::FindOnPath("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not on PATH";
    support::RunOptions probe;
    probe.program = strace;
    probe.args = {"-o", "/dev/null", "true"};
    if (support::RunProgram(probe).exit_code != 0) GTEST_SKIP() << "ptrace is not permitted here";
    o.program = strace;
    o.args = {"-f",           "-qq",
              "-o",           "/dev/null",
              "-e",           "trace=read",
              "-e",           "inject=read:signal=" + std::to_string(c.signal) + ":when=100",
              MORVANE_BINARY, "LIB",
              "TEXTS",        "-r"};
    o.stdin_bytes = "New\nHeader\n";
  }
  const support::Result r = support::RunProgram(o);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 128 + c.signal) << r.out << r.err;
  ExpectOldLibraryOnly();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGKILL leaves the temporary; the next run takes it for the leftover it
// is, and succeeds leaving none.
TEST_F(SignalTest, AKilledRunsLeftoverGoesWithTheNextRun) {
  support::RunOptions o = Creation();
  o.stdin_bytes = "";
  o.hold_stdin = true;
  const std::string temporary = s_.Sub(support::TemporaryOf("LIB.TFL"));
  o.signal_when = [temporary] { return fs::exists(temporary); };
  o.signal = SIGKILL;
  const support::Result killed = support::RunProgram(o);
  ASSERT_EQ(killed.exit_code, 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(temporary));
  EXPECT_EQ(support::ReadFile(s_.Sub("LIB.TFL")), old_);

  support::RunOptions next = Creation();
  next.stdin_bytes = "New\nHeader\n";
  const support::Result r = support::RunProgram(next);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_NE(support::ReadFile(s_.Sub("LIB.TFL")), old_);
}

}  // namespace
