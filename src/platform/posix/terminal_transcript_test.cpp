// The terminal video's transcripts: the plain one written through the real
// console, and the teletype one, the window and the prompts on an emulated
// terminal of the given size.
#include "platform/posix/terminal_video_test.h"

namespace posix {
namespace {

// --- The plain transcript, written through the real console.

void Report(const char* text) { platform::Sys().StdOut(text, static_cast<uint16_t>(strlen(text))); }

std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

void WriteLines(int from, int to) {
  for (int i = from; i <= to; ++i) WriteLine(Str255::From(("line " + std::to_string(i)).c_str()));
}

class PlainTranscriptTest : public ::testing::Test {
 protected:
  Capture capture_;
  TerminalVideo video_ = MakeVideo(&capture_, Output::kPlain);
  ConsoleHost host_{&video_};
};

TEST_F(PlainTranscriptTest, RowsTrimmedAndTrailingEmptyRowsDropped) {
  SetColor(0x1F);
  WriteLine("first   ");
  WriteLine("");
  SetColor(8);
  WriteStr(Str255::From("   indented, then blanks   "));
  WriteLine(Replicate(static_cast<char>(0xC4), 3));
  WriteLine("");
  WriteLine("");
  video_.Finish();
  EXPECT_EQ(capture_.All(), "first\n\n   indented, then blanks   ───\n");
}

TEST_F(PlainTranscriptTest, RowsScrolledOffTheTopComeFirstInOrder) {
  WriteLines(1, 60);
  video_.Finish();
  EXPECT_EQ(capture_.All(), Lines(1, 60));
}

TEST_F(PlainTranscriptTest, ReportComesAfterTheRowsWrittenBeforeIt) {
  WriteLines(1, 3);
  WriteStr("Adding NOTES.TXT");
  Report("Runtime error 100 at 0501:0000.\r\n");
  video_.Finish();
  EXPECT_EQ(capture_.All(), Lines(1, 3) + "Adding NOTES.TXT\nRuntime error 100 at 0501:0000.\n");
}

TEST_F(PlainTranscriptTest, ReportOnAnEmptyRowAddsNoEmptyLine) {
  WriteLines(1, 2);
  Report("Runtime error 002 at 0502:0000.\r\n");
  video_.Finish();
  EXPECT_EQ(capture_.All(), Lines(1, 2) + "Runtime error 002 at 0502:0000.\n");
}

TEST_F(PlainTranscriptTest, RowsPrintedBeforeOutputAreNotPrintedAgainAfterScrolls) {
  WriteLines(1, 30);
  Report("report\r\n");
  // Enough to push every row printed so far off the screen, and more.
  WriteLines(31, 80);
  video_.Finish();
  EXPECT_EQ(capture_.All(), Lines(1, 30) + "report\n" + Lines(31, 80));
}

TEST_F(PlainTranscriptTest, BellComesBeforeTheRowItInterrupts) {
  WriteLine("before");
  WriteStr("Desc: ab");
  PutChar(7);
  WriteLine("c");
  video_.Finish();
  EXPECT_EQ(capture_.All(), "before\n\aDesc: abc\n");
}

TEST_F(PlainTranscriptTest, ModeResetPrintsTheScreenItWipes) {
  WriteLine("old screen");
  WriteLine("");
  ResetTextMode();
  ClearWindow();
  WriteLine("new screen");
  video_.Finish();
  EXPECT_EQ(capture_.All(), "old screen\nnew screen\n");
}

#if MORVANE_HAVE_VTERM

// --- Transcripts on a terminal: fed to an emulated one of the given size.

// The rows that `lines` fill on a terminal `width` columns wide.
std::vector<std::string> Wrapped(const std::vector<std::string>& lines, size_t width) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    std::vector<std::string> glyphs;
    for (size_t i = 0; i < line.size(); ++i) {
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) glyphs.emplace_back();
      glyphs.back() += line[i];
    }
    size_t i = 0;
    do {
      std::string row;
      for (size_t col = 0; col < width && i < glyphs.size(); ++col) row += glyphs[i++];
      rows.push_back(row);
    } while (i < glyphs.size());
  }
  return rows;
}

// The person at a prompt, as the keyboard and the line editor act: the
// video is told before each key wait, and each key is echoed.
void Type(TerminalVideo* video, const std::string& keys) {
  for (const char key : keys) {
    video->AwaitingKey();
    if (key == '\b') {
      WriteStr("\b \b");
    } else if (key == '\r') {
      WriteLine("");
    } else {
      PutChar(key);
    }
  }
}

const char* const kDescription = "Enter library description: ";
const char* const kAuthor = "     Enter library author: ";

// The head of a creation: a rule as wide as the grid, the two names, the
// first prompt.
void WriteHead() {
  WriteLine("-- Morvane");
  WriteStr(Replicate(static_cast<char>(0xC4), 80));
  WriteLine("Library filename: C:\\WORK\\LIB.TFL");
  WriteLine("        filespec: TEXTS\\*.*");
  WriteLine("");
  WriteStr(kDescription);
}

std::string Rule() {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";
  return rule;
}

std::vector<std::string> HeadLines() {
  return {"-- Morvane", Rule(), "Library filename: C:\\WORK\\LIB.TFL",
          "        filespec: TEXTS\\*.*", ""};
}

class TeletypeTranscriptTest : public ::testing::TestWithParam<std::pair<uint16_t, uint16_t>> {
 protected:
  uint16_t Cols() const { return GetParam().first; }
  uint16_t Rows() const { return GetParam().second; }
};

TEST_P(TeletypeTranscriptTest, RowsOnceInOrderAndThePromptsWithWhatWasTyped) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kTeletype, true, Cols(), Rows());
  ConsoleHost host(&video);
  Emulator term(Rows(), Cols());
  WriteHead();
  // 36 characters: prompt and text wrap at 60 columns; the Backspaces take
  // the line back over the wrap, and typing goes on from there.
  Type(&video, "abcdefghijklmnopqrstuvwxyz0123456789\b\b\b\b\b\bXY\r");
  WriteStr(kAuthor);
  Type(&video, "Ann\r");
  WriteLine("");
  WriteStr("Generating library header ...");
  for (int i = 0; i < 3; ++i) {
    GotoXY(1, WhereY());
    ClearToEol();
    WriteStr("Adding: TEXTS\\FILE.TXT");
    ClearToEol();
    GotoXY(1, WhereY());
  }
  GotoXY(1, WhereY());
  ClearToEol();
  WriteLine("Library \"C:\\WORK\\LIB.TFL\" successfully created [3 files]");
  video.Finish();
  term.Feed(capture.All());

  std::vector<std::string> lines = HeadLines();
  lines.push_back(std::string(kDescription) + "abcdefghijklmnopqrstuvwxyz0123XY");
  lines.push_back(std::string(kAuthor) + "Ann");
  lines.push_back("");
  lines.push_back("Library \"C:\\WORK\\LIB.TFL\" successfully created [3 files]");
  EXPECT_EQ(term.Rows(), Wrapped(lines, static_cast<size_t>(Cols())));
  EXPECT_EQ(term.Cursor().col, 0);
  EXPECT_EQ(term.Cursor().row, static_cast<int>(term.Rows().size()));
  // A transcript: no colour, no cursor placement, no clearing of the
  // screen; only the prompt's row is taken back and written anew.
  const std::string all = capture.All();
  for (size_t i = all.find("\x1b["); i != std::string::npos; i = all.find("\x1b[", i + 1)) {
    size_t end = i + 2;
    while (end < all.size() && (all[end] < 0x40 || all[end] > 0x7E)) ++end;
    ASSERT_LT(end, all.size());
    EXPECT_TRUE(all[end] == 'A' || all.compare(i, end + 1 - i, "\x1b[J") == 0)
        << "sequence " << all.substr(i + 1, end - i);
  }
}

TEST_P(TeletypeTranscriptTest, BreakAtThePromptShowsCaretCOnceAfterWhatWasTyped) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kTeletype, true, Cols(), Rows());
  ConsoleHost host(&video);
  Emulator term(Rows(), Cols());
  WriteHead();
  Type(&video, "abc");
  video.AwaitingKey();
  video.Teletype("^C\r\n", 4);
  video.Finish();
  term.Feed(capture.All());
  std::vector<std::string> lines = HeadLines();
  lines.push_back(std::string(kDescription) + "abc^C");
  EXPECT_EQ(term.Rows(), Wrapped(lines, static_cast<size_t>(Cols())));
  EXPECT_EQ(term.Cursor().col, 0);
  EXPECT_EQ(term.Cursor().row, static_cast<int>(term.Rows().size()));
}

TEST_P(TeletypeTranscriptTest, AGridMadeTooSmallBecomesATranscriptFromTheTop) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kGrid, true);
  ConsoleHost host(&video);
  Emulator term(kRows, kCols);
  WriteHead();
  Type(&video, "ab");
  video.AwaitingKey();
  term.Feed(capture.All());
  capture.writes.clear();

  term.Resize(Rows(), Cols());
  video.Resized(Cols(), Rows());
  EXPECT_EQ(video.CurrentOutput(), Output::kTeletype);
  video.AwaitingKey();
  Type(&video, "c\r");
  WriteStr(kAuthor);
  Type(&video, "Ann\r");
  WriteLine("Done");
  video.Finish();
  term.Feed(capture.All());
  std::vector<std::string> lines = HeadLines();
  lines.push_back(std::string(kDescription) + "abc");
  lines.push_back(std::string(kAuthor) + "Ann");
  lines.push_back("Done");
  EXPECT_EQ(term.Rows(), Wrapped(lines, static_cast<size_t>(Cols())));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TeletypeTranscriptTest,
                         ::testing::Values(std::make_pair<uint16_t, uint16_t>(60, 20),
                                           std::make_pair<uint16_t, uint16_t>(79, 24)),
                         [](const ::testing::TestParamInfo<std::pair<uint16_t, uint16_t>>& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

// The grid on a terminal of 80 columns and fewer rows: the rows being
// written are in view, at a prompt too, and a resize of the height draws the
// window again at the new height.
TEST(TerminalWindowTest, FollowsTheRowsBeingWrittenAndARedrawKeepsThemInView) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kGrid, true, kCols, 20);
  ConsoleHost host(&video);
  Emulator term(20, kCols);
  const auto shown = [&]() {
    term.Feed(capture.All());
    capture.writes.clear();
  };
  WriteLines(1, 19);
  shown();
  EXPECT_EQ(term.Mismatch(video.Buffer(), true, 0, 20), "");
  EXPECT_EQ(term.Cursor().row, 19);

  // A prompt two rows below the window: it moves down by two, and each key
  // typed is shown on the terminal's last row.
  WriteLines(20, 21);
  WriteStr(kDescription);
  Type(&video, "xy");
  shown();
  EXPECT_EQ(term.Mismatch(video.Buffer(), true, 2, 20), "");
  EXPECT_EQ(term.Rows().back(), std::string(kDescription) + "xy");
  EXPECT_EQ(term.Cursor().row, 19);
  EXPECT_EQ(term.Cursor().col, static_cast<int>(strlen(kDescription)) + 2);

  // The grid scrolls: the window stays at its last rows.
  Type(&video, "\r");
  WriteLines(23, 40);
  shown();
  EXPECT_EQ(term.Mismatch(video.Buffer(), true, 5, 20), "");

  // Taller but still short: drawn whole again, the cursor's row last.
  term.Resize(24, kCols);
  video.Resized(kCols, 24);
  WriteStr("more");
  shown();
  EXPECT_EQ(video.CurrentOutput(), Output::kGrid);
  EXPECT_EQ(term.Mismatch(video.Buffer(), true, 1, 24), "");

  // Back to the top: the window follows the cursor up.
  GotoXY(1, 1);
  shown();
  EXPECT_EQ(term.Mismatch(video.Buffer(), true, 0, 24), "");
  EXPECT_EQ(term.Cursor().row, 0);
  video.Finish();
  shown();
  EXPECT_EQ(term.Cursor().row, 0);
  EXPECT_EQ(term.Cursor().col, 0);
  EXPECT_EQ(term.pushed_lines, 0) << "the terminal scrolled";
}

TEST(PromptTranscriptTest, PromptsOnTheTerminalWithTheRowsAboveThemWhileTheScreenGoesToAFile) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kPlain);
  std::string shown;
  video.ShowPromptOn([&shown](const std::string& bytes) { shown += bytes; }, 60);
  ConsoleHost host(&video);
  Emulator term(20, 60);
  WriteHead();
  Type(&video, "Notes\r");
  WriteStr(kAuthor);
  Type(&video, "Ann\bn\r");
  WriteLine("");
  WriteLine("Library \"C:\\WORK\\LIB.TFL\" successfully created [1 files]");
  video.Finish();
  term.Feed(shown);

  std::vector<std::string> lines = HeadLines();
  lines.push_back(std::string(kDescription) + "Notes");
  lines.push_back(std::string(kAuthor) + "Ann");
  // The terminal shows what the prompts ask about, and nothing after them.
  EXPECT_EQ(term.Rows(), Wrapped(lines, 60));
  // The file gets the whole screen, once.
  lines.push_back("");
  lines.push_back("Library \"C:\\WORK\\LIB.TFL\" successfully created [1 files]");
  std::string file;
  for (const std::string& line : lines) file += line + "\n";
  EXPECT_EQ(capture.All(), file);
}

#endif  // MORVANE_HAVE_VTERM

}  // namespace
}  // namespace posix
