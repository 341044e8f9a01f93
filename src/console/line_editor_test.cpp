/*
 * Feeds queued key codes to ReadLine on a fake platform and checks the line returned, the screen
 * rows, both cursors and the exit code. The fixture starts each test from a cleared console, and
 * the table tests call Fresh again before each case, so that no case sees the keys, colour or text
 * of the one before. Keys fills the queue and Prompt then runs the prompt and the read together,
 * turning a stop into a plain return value that a test can compare.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/video_console.h"
#include "doubles/fake_platform.h"
#include "doubles/in_process.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/short_text.h"
#include "tool/io_guard.h"
#include "tool/program.h"

namespace {

using support::Text;

using platform::KeyStatus;

// Eight characters, so the first typed character is echoed at screen column 8, counted from 0.
constexpr char kPrompt[] = "Prompt: ";
// In a key table, beside the codes 0 to 255: the break key, and the end of
// the input.
constexpr int kBreak = -1;
// Both marks are negative so that they cannot collide with a key code, which is why key tables
// hold int and not uint8_t.
constexpr int kEnd = -2;

// The cast through uint8_t keeps high characters positive. Where char is signed, byte 255 would
// otherwise arrive as -1 and be queued as kBreak, and 254 as kEnd.
std::vector<int> Codes(const std::string& text) {
  std::vector<int> codes;
  for (char c : text) codes.push_back(static_cast<uint8_t>(c));
  return codes;
}

// Joins tables, so that a case can mix typed text with codes a string cannot express, such as
// kBreak, or a 0 followed by a scan code.
std::vector<int> Cat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class LineEditorTest : public ::testing::Test {
 protected:
  // Drive C of the fake is the scratch folder: C:\LIB.$$$ in the program is LIB.$$$ in tmp_ on the
  // host.
  LineEditorTest() : fake_({{'C', tmp_.path(), {}}}) {}

  void SetUp() override {
    // The scope is set up before Fresh, whose console calls already go through the platform.
    scope_.emplace(&fake_);
    Fresh();
  }
  void TearDown() override { scope_.reset(); }

  // A cleared screen with the cursor home, as the program starts, and no keys.
  void Fresh() {
    // The order below matters: InitConsole records the startup mode that ResetTextMode then sets,
    // and sets the colour 7 that ClearWindow fills with.
    fake_.keys.clear();
    fake_.teletype_text.clear();
    ResetConsole();
    ResetProgram();
    ChooseVideoSegment();
    InitConsole();
    ResetTextMode();
    ClearWindow();
  }

  // Queues the table; kBreak and kEnd stand for the two stops.
  void Keys(const std::vector<int>& codes) {
    for (int c : codes) {
      if (c == kBreak) {
        fake_.keys.push_back(doubles::Key{KeyStatus::kBreak, 0});
      } else if (c == kEnd) {
        fake_.keys.push_back(doubles::Key{KeyStatus::kEndOfInput, 0});
      } else {
        fake_.keys.push_back(doubles::Key{KeyStatus::kKey, static_cast<uint8_t>(c)});
      }
    }
  }

  // Writes the prompt and reads a line; the exit code, -1 when it returned.
  int Prompt(uint8_t max_length, Str255* result) {
    // ReadLine does not return when the run is stopped, so *result is assigned only when this
    // gives -1.
    return doubles::RunInProcess(&fake_, [&] {
      WriteStr(kPrompt);
      *result = ReadLine(max_length);
    });
  }

  // tmp_ is declared before fake_, because members are built in this order and fake_ takes its
  // path.
  support::Scratch tmp_;
  doubles::FakePlatform fake_;
  std::optional<doubles::PlatformScope> scope_;
};

// Runs each key table to its Enter and compares the line, the echo and the cursor's final place.
TEST_F(LineEditorTest, KeysToLineAndScreen) {
  // Two halves, so that each fits on the prompt's row.
  std::vector<int> high_low;
  // The prompt and 64 glyphs take 72 of the row's 80 columns; all 128 codes at once would wrap.
  std::vector<int> high_up;
  std::string high_low_text;
  std::string high_up_text;
  for (int c = 128; c <= 191; ++c) {
    high_low.push_back(c);
    high_low_text += static_cast<char>(c);
  }
  for (int c = 192; c <= 255; ++c) {
    high_up.push_back(c);
    // Code 255 is typed but not expected back, since ReadLine accepts 32 to 254.
    if (c != 255) high_up_text += static_cast<char>(c);
  }

  // Expected rows carry no trailing blanks, so three echoed spaces leave just "Prompt:". In
  // "maximum of one" the x fills the line, the first y is dropped, Backspace frees the place and
  // the second y takes it.
  const struct {
    const char* name;
    uint8_t max_length;
    std::vector<int> keys;
    std::string result;
    std::string row;  // the prompt's row afterwards
  } cases[] = {
      {"plain", 36, Codes("Hello, world\r"), "Hello, world", "Prompt: Hello, world"},
      {"37th key dropped", 36, Codes(std::string(36, 'a') + "b\r"), std::string(36, 'a'),
       "Prompt: " + std::string(36, 'a')},
      {"room again after Backspace", 36, Codes(std::string(36, 'a') + "b\bc\r"),
       std::string(35, 'a') + "c", "Prompt: " + std::string(35, 'a') + "c"},
      {"maximum of one", 1, Codes("xy\by\r"), "y", "Prompt: y"},
      {"Backspace on an empty line", 36, Codes("\b\b\bx\r"), "x", "Prompt: x"},
      {"Backspace back to empty and past", 36, Codes("ab\b\b\bc\r"), "c", "Prompt: c"},
      {"Enter first is ignored", 36, Codes("\r\ry\r"), "y", "Prompt: y"},
      {"spaces only", 36, Codes("   \r"), "", "Prompt:"},
      {"spaces trimmed at both ends", 36, Codes("  a b  \r"), "a b", "Prompt:   a b"},
      {"leading spaces count toward the maximum", 3, Codes("  abc\r"), "a", "Prompt:   a"},
      {"codes 128 to 191", 70, Cat({high_low, Codes("\r")}), high_low_text,
       "Prompt: " + high_low_text},
      {"codes 192 to 254 kept, 255 dropped", 70, Cat({high_up, Codes("\r")}), high_up_text,
       "Prompt: " + high_up_text},
      {"127 is a glyph", 36, Codes("\x7f\r"), "\x7f", "Prompt: \x7f"},
      {"cursor left and F1 add nothing", 36, Cat({Codes("a"), {0, 75, 0, 59}, Codes("b\r")}), "ab",
       "Prompt: ab"},
      {"Ctrl-H erases, Ctrl-M enters", 36, Codes("abc\x08\x0d"), "ab", "Prompt: ab"},
      {"LF, Escape and Tab ignored", 36, Codes("a\n\x1b\tb\n\r"), "ab", "Prompt: ab"},
      {"other control codes ignored", 36,
       Codes("a\x01\x03\x07\x0b\x0c\x0e\x1a\x1f"
             "b\r"),
       "ab", "Prompt: ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Keys(c.keys);
    Str255 result;
    ASSERT_EQ(Prompt(c.max_length, &result), -1);
    EXPECT_EQ(Text(result), c.result);
    EXPECT_EQ(fake_.Row(0), c.row);
    EXPECT_EQ(fake_.Row(1), "");
    // Column 1 of the line below, stored and hardware cursor alike.
    EXPECT_EQ(Console.CursorCol, 1);
    EXPECT_EQ(Console.CursorRow, 2);
    // The hardware cursor counts from 0, so column 1 and row 2 of the console are 0 and 1 here.
    EXPECT_EQ(fake_.video.CursorCol(), 0);
    EXPECT_EQ(fake_.video.CursorRow(), 1);
    EXPECT_TRUE(fake_.keys.empty()) << "keys left unread";
    // Only the break key's echo goes out by teletype.
    EXPECT_EQ(fake_.teletype_text, "");
  }
}

TEST_F(LineEditorTest, EchoesInTheCurrentColour) {
  // Set after Fresh has run in SetUp, since InitConsole puts the colour back to 7.
  SetColor(15);
  Keys(Codes("ab\b\r"));
  Str255 result;
  ASSERT_EQ(Prompt(36, &result), -1);
  EXPECT_EQ(fake_.Attr(8, 0), 15);
  // The erased cell is blank again, in the colour of the erase.
  EXPECT_EQ(fake_.video.Cell(9, 0), 0x0F20);
}

TEST_F(LineEditorTest, EnterOnTheLastRowScrolls) {
  // Row 25 is the window's last, so the line feed after Enter scrolls: the prompt moves from
  // screen row 24 to 23 and the cursor stays on row 25.
  GotoXY(1, 25);
  Keys(Codes("last\r"));
  Str255 result;
  ASSERT_EQ(Prompt(36, &result), -1);
  EXPECT_EQ(Text(result), "last");
  EXPECT_EQ(fake_.Row(23), "Prompt: last");
  EXPECT_EQ(fake_.Row(24), "");
  EXPECT_EQ(Console.CursorRow, 25);
  EXPECT_EQ(fake_.video.CursorCol(), 0);
  EXPECT_EQ(fake_.video.CursorRow(), 24);
}

// Both stops must give code 255 and run the discard, also when they come in place of the scan code
// that follows a 0. The break leaves the console rows alone, while the end of input writes its
// message on the row below the prompt.
TEST_F(LineEditorTest, StopsRunTheProgramsStopHook) {
  const struct {
    const char* name;
    std::vector<int> keys;
    std::vector<std::string> rows;  // rows 0 and 1 afterwards
    std::string teletype;
  } cases[] = {
      {"break mid-line", Cat({Codes("ab"), {kBreak}, Codes("c\r")}), {"Prompt: ab", ""}, "^C\r\n"},
      {"break as the extended key's second half",
       Cat({Codes("a"), {0, kBreak}}),
       {"Prompt: a", ""},
       "^C\r\n"},
      {"input ends mid-line",
       Codes("ab"),
       {"Prompt: ab", "Input ended before the line was entered."},
       ""},
      {"input ends on an empty line",
       Codes("\r"),
       {"Prompt:", "Input ended before the line was entered."},
       ""},
      {"input ends after an extended key",
       Cat({Codes("a"), {0, kEnd}}),
       {"Prompt: a", "Input ended before the line was entered."},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Keys(c.keys);
    // A stop must remove the library being written.
    support::WriteFile(tmp_.Sub("LIB.$$$"), "partial");
    // Registered after Fresh and again for each case, together with a new file, because the stop
    // before has removed the last one.
    DiscardOnStop(Str255::From("C:\\LIB.$$$"));
    Str255 result;
    EXPECT_EQ(Prompt(36, &result), 255);
    EXPECT_EQ(fake_.Row(0), c.rows[0]);
    EXPECT_EQ(fake_.Row(1), c.rows[1]);
    EXPECT_EQ(fake_.Row(2), "");
    EXPECT_EQ(fake_.teletype_text, c.teletype);
    EXPECT_FALSE(support::Exists(tmp_.Sub("LIB.$$$")));
  }
}

TEST_F(LineEditorTest, EndOfInputAtColumnOneWritesNoBlankLine) {
  Str255 result;
  // Calls ReadLine without the prompt, which would move the cursor off column 1. With no key
  // queued the fake reports the end of the input, and the message lands on row 0 with no line
  // break before it.
  const int rc = doubles::RunInProcess(&fake_, [&] { result = ReadLine(36); });
  EXPECT_EQ(rc, 255);
  EXPECT_EQ(fake_.Row(0), "Input ended before the line was entered.");
  EXPECT_EQ(Console.CursorRow, 2);
}

}  // namespace
