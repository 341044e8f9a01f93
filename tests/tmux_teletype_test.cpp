// Runs on terminals narrower than the 80x25 grid (tmux panes of 60x20 and
// 79x24), on one made narrower during the run, and with keys typed before the
// program reads them. Panes are read back joined: a line the terminal
// wrapped comes back whole, so a pane shows the run's lines exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "support/tmux.h"
#include "tool/version.h"

namespace {

using support::Joined;
using support::ReadFile;

std::vector<std::string> Banner() {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";
  return {"-- " MORVANE_TITLE, "-- Textfile library creation & extraction utility", rule};
}

// Puts the three banner lines ahead of a run's own lines, so that a test compares the pane from
// its first row and not just its end.
std::vector<std::string> WithBanner(const std::vector<std::string>& lines) {
  std::vector<std::string> all = Banner();
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

struct PaneSize {
  int cols;
  int rows;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PaneSize; a failing case then names its pane as 60x20.
void PrintTo(const PaneSize& size, std::ostream* os) { *os << size.cols << "x" << size.rows; }

class TmuxSmallTerminalTest : public support::PaneTest,
                              public ::testing::WithParamInterface<PaneSize> {
 protected:
  // `joined_` belongs to the base class, so it is set in the body; a member initialiser could not
  // reach it.
  TmuxSmallTerminalTest() : PaneTest("/tmp/morvane-tty_") { joined_ = true; }

  void SetUp() override {
    PaneTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // looked for here before `dir_` is used.
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directory(dir_ + "/texts");
    support::WriteFile(dir_ + "/texts/HELLO.TXT", "Hello\r\n");
    lib_ = support::DosFormOf(dir_) + "\\LIB.TFL";
  }

  // Runs `before` and then the program with `args` in the scratch folder, in
  // a pane of its own.
  void Start(const std::string& session, const PaneSize& size, const std::string& args,
             const std::string& before = "") {
    // `before` is put directly in front of the program's path, so it must bring its own separator,
    // such as the "; " that ends the waiting loop below.
    StartInPane(session, size.cols, size.rows,
                before + support::ShellQuote(MORVANE_BINARY) + " " + args);
  }

  // Sends keys once `line` is shown and a key is awaited.
  void KeysAt(const std::string& session, const std::string& line, std::vector<std::string> keys) {
    // A failed ASSERT leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(Shows(session, line)) << "no line \"" << line << "\"; the pane shows:\n"
                                      << Joined(Lines(session));
    ASSERT_NO_FATAL_FAILURE(SendKeysWhenAwaited(session, std::move(keys)));
  }

  // The opening lines of a creation run. An extraction prints its path in place of the filespec,
  // so that test spells its lines out.
  std::vector<std::string> Names() const {
    return {"Library filename: " + lib_, "        filespec: TEXTS\\*.*", ""};
  }

  std::string lib_;
};

// The three runs share one folder and depend on their order: the first writes LIB.TFL, the second
// finds it and takes over its header, the third unpacks it.
TEST_P(TmuxSmallTerminalTest, EachRowOnceWithThePromptsAndTheirAnswers) {
  const PaneSize size = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start("create", size, "lib texts"));
  ASSERT_NO_FATAL_FAILURE(Answer("create", "Enter library description: ", "Short notes"));
  ASSERT_NO_FATAL_FAILURE(Answer("create", "     Enter library author: ", "Ann Lee"));
  ASSERT_EQ(ExitCode("create"), 0);
  std::vector<std::string> lines = Names();
  lines.insert(lines.end(),
               {"Enter library description: Short notes", "     Enter library author: Ann Lee", "",
                "Library \"" + lib_ + "\" successfully created [1 files]"});
  // The whole pane is compared, so a row drawn twice or left over from a prompt fails the test.
  EXPECT_EQ(Joined(Lines("create")), Joined(WithBanner(lines)));

  // Without prompts: the header reused, then the library unpacked.
  ASSERT_NO_FATAL_FAILURE(Start("again", size, "lib texts"));
  ASSERT_EQ(ExitCode("again"), 0);
  lines = Names();
  // The first of these lines has 78 characters: it wraps at 60 columns and fits at 79.
  lines.insert(lines.end(),
               {"Previous library existed; header information loaded (-r command not specified)",
                "", "Library description: Short notes", "     Library author: Ann Lee", "",
                "Library \"" + lib_ + "\" successfully created [1 files]"});
  EXPECT_EQ(Joined(Lines("again")), Joined(WithBanner(lines)));

  ASSERT_NO_FATAL_FAILURE(Start("extract", size, "lib out -x"));
  ASSERT_EQ(ExitCode("extract"), 0);
  EXPECT_EQ(
      Joined(Lines("extract")),
      Joined(WithBanner({"Library filename: " + lib_, " Extraction path: OUT\\", "",
                         "Library description: Short notes", "     Library author: Ann Lee", "",
                         "1 files extracted successfully from library \"" + lib_ + "\""})));
  EXPECT_EQ(ReadFile(dir_ + "/OUT/HELLO.TXT"), "Hello\r\n");
}

TEST_P(TmuxSmallTerminalTest, BreakAtAPromptShowsCaretCOnceAndLastAndKeepsTheLibrary) {
  const PaneSize size = GetParam();
  // A library must already be there to show that a break leaves it alone; `-r` below makes the
  // program prompt in spite of it.
  support::WriteFile(dir_ + "/LIB.TFL", std::string(75, '\0'));
  ASSERT_NO_FATAL_FAILURE(Start("break", size, "lib texts -r"));
  ASSERT_NO_FATAL_FAILURE(KeysAt("break", "Enter library description:", {"-l", "abc"}));
  // Waiting for the echo fixes the order on screen: the break is sent only after "abc" is shown,
  // so "^C" has to follow it.
  ASSERT_TRUE(Shows("break", "Enter library description: abc")) << Joined(Lines("break"));
  ASSERT_NO_FATAL_FAILURE(KeysAt("break", "Enter library description: abc", {"C-c"}));
  ASSERT_EQ(ExitCode("break"), 255);
  std::vector<std::string> lines = Names();
  // The caret line is the last one expected: no author prompt and no closing message may come
  // after the break.
  lines.push_back("Enter library description: abc^C");
  EXPECT_EQ(Joined(Lines("break")), Joined(WithBanner(lines)));
  EXPECT_EQ(ReadFile(dir_ + "/LIB.TFL"), std::string(75, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Panes, TmuxSmallTerminalTest,
                         ::testing::Values(PaneSize{60, 20}, PaneSize{79, 24}),
                         [](const ::testing::TestParamInfo<PaneSize>& info) {
                           // Becomes part of the test's name, so it has to be unique for each pane
                           // and hold only letters, digits or underscores.
                           return std::to_string(info.param.cols) + "x" +
                                  std::to_string(info.param.rows);
                         });

using TmuxTerminalChangeTest = TmuxSmallTerminalTest;

// This is a TEST_F on a parameterised fixture, where GetParam has no value to give, so the pane
// sizes are written out.
TEST_F(TmuxTerminalChangeTest, AGridMadeTooSmallAtAPromptGoesOnAsRowsFromTheTop) {
  ASSERT_NO_FATAL_FAILURE(Start("resize", PaneSize{100, 30}, "lib texts"));
  ASSERT_NO_FATAL_FAILURE(KeysAt("resize", "Enter library description:", {"-l", "ab"}));
  // "ab" is sent without Enter, so the prompt is still open, with half an answer, when the pane
  // shrinks.
  ASSERT_TRUE(Shows("resize", "Enter library description: ab"));
  ASSERT_EQ(server_->Command({"resize-window", "-t", "resize", "-x", "60", "-y", "20"}).exit_code,
            0);
  // Confirms that the pane has really shrunk before more keys go in.
  ASSERT_EQ(server_->Display("resize", "#{pane_width}x#{pane_height}"), "60x20");
  // Only "c" is typed here; the description comes out as "abc" only if the "ab" typed before the
  // resize is kept.
  ASSERT_NO_FATAL_FAILURE(Answer("resize", "Enter library description: ab", "c"));
  ASSERT_NO_FATAL_FAILURE(Answer("resize", "     Enter library author: ", "Ann"));
  ASSERT_EQ(ExitCode("resize"), 0);
  std::vector<std::string> lines = Names();
  lines.insert(lines.end(), {"Enter library description: abc", "     Enter library author: Ann", "",
                             "Library \"" + lib_ + "\" successfully created [1 files]"});
  EXPECT_EQ(Joined(Lines("resize")), Joined(WithBanner(lines)));
}

TEST_F(TmuxTerminalChangeTest, KeysTypedBeforeTheProgramReadsAnswerThePrompts) {
  // The keys go in while the shell waits for a file, the terminal still in
  // its normal mode: it echoes them and turns each Enter into a line feed.
  ASSERT_NO_FATAL_FAILURE(
      Start("ahead", PaneSize{100, 30}, "lib texts", "while [ ! -e go ]; do sleep 0.05; done; "));
  // Sent straight through tmux, since no program is awaiting a key yet and KeysAt would wait for
  // one.
  ASSERT_EQ(server_->Command({"send-keys", "-t", "ahead", "-l", "Desc"}).exit_code, 0);
  ASSERT_EQ(server_->Command({"send-keys", "-t", "ahead", "Enter"}).exit_code, 0);
  ASSERT_EQ(server_->Command({"send-keys", "-t", "ahead", "-l", "Auth"}).exit_code, 0);
  ASSERT_EQ(server_->Command({"send-keys", "-t", "ahead", "Enter"}).exit_code, 0);
  // Once the last answer is echoed, all four key sends have reached the terminal, and the loop can
  // be released by making `go`.
  ASSERT_TRUE(Shows("ahead", "Auth")) << Joined(Lines("ahead"));
  support::WriteFile(dir_ + "/go", "");
  ASSERT_EQ(ExitCode("ahead"), 0) << Joined(Lines("ahead"));
  const std::vector<std::string> lines = Lines("ahead");
  std::vector<std::string> wanted = Names();
  wanted.insert(wanted.end(), {"Enter library description: Desc", "     Enter library author: Auth",
                               "", "Library \"" + lib_ + "\" successfully created [1 files]"});
  // The shell-time echo of "Desc" and "Auth" must be gone: the pane has to begin with the banner
  // and show each answer only at its prompt.
  EXPECT_EQ(Joined(lines), Joined(WithBanner(wanted)));
  const std::string library = ReadFile(dir_ + "/LIB.TFL");
  // Guards the reads below, as substr throws when its start lies past the end.
  ASSERT_GE(library.size(), 75u);
  // A length byte of 4 at offset 1, then the text; the author's follows in the same form at offset
  // 38. The literals are split because D, e and A are hexadecimal digits and would otherwise be
  // read as part of the `\x04` escape.
  EXPECT_EQ(library.substr(1, 5),
            "\x04"
            "Desc");
  EXPECT_EQ(library.substr(38, 5),
            "\x04"
            "Auth");
}

}  // namespace
