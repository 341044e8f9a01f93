/*
 * Drives the text console and compares the result with what a fake platform recorded: video cells,
 * the hardware cursor, the number of cursor placements and the text sent to standard output. The
 * fixture dirties the screen and runs the start-up calls before each test, so a test begins blank
 * with the cursor home. GotoXY and the stored cursor count from 1 inside the window, while the
 * fake's cells, rows and window edges count from 0 on the screen, so expected values often differ
 * by one.
 */
#include "console/video_console.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/fake_platform.h"
#include "doubles/in_process.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace {

using support::Short;

// A console started as the driver starts it, over the fake's video buffer.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : fake_({{'C', tmp_.path(), {}}}) {
    // Leftovers of an earlier program, which the start-up must wipe.
    fake_.video.Fill(0, 80 * 25, 0x4E58);
    fake_.video.SetCursor(0, 17, 9);
    ResetConsole();
    ChooseVideoSegment();
    InitConsole();
    ResetTextMode();
    ClearWindow();
  }

  // A cell holds the attribute in its high byte and the character in its low byte: 0x075A is 'Z'
  // on attribute 7.
  uint16_t Cell(int col, int row) const {
    return fake_.video.Cell(static_cast<uint16_t>(col), static_cast<uint16_t>(row));
  }
  // Stored cursor (1-based, in the window) and hardware cursor (0-based, on
  // the screen) must agree.
  void ExpectCursor(int col, int row) {
    EXPECT_EQ(Console.CursorCol, col);
    EXPECT_EQ(Console.CursorRow, row);
    const platform::TextWindow w = fake_.video.Window();
    // With the window {0, 5, 79, 5} and a stored cursor of (4, 1), the hardware cursor must be at
    // column 0 + 4 - 1 = 3, row 5 + 1 - 1 = 5.
    EXPECT_EQ(fake_.video.CursorCol(), w.left + col - 1);
    EXPECT_EQ(fake_.video.CursorRow(), w.top + row - 1);
  }
  void FillRow(int row, uint16_t cell) {
    // The start is a byte offset, 80 cells of two bytes to a row, but the length is in cells: row
    // 24 starts at 3840.
    fake_.video.Fill(static_cast<uint16_t>(row * 160), 80, cell);
  }

  // Declaration order matters: fake_ is built from tmp_'s path and scope_ holds a pointer to
  // fake_, so each must be constructed before, and destroyed after, the one that uses it.
  support::Scratch tmp_;
  doubles::FakePlatform fake_;
  doubles::PlatformScope scope_{&fake_};
};

TEST_F(ConsoleTest, StartUpLeavesABlankScreenAndTheCursorHome) {
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) ASSERT_EQ(Cell(col, row), 0x0720) << col << "," << row;
  }
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, GotoXYClampsIntoTheWindow) {
  const struct {
    uint8_t col, row;
    int want_col, want_row;
  } cases[] = {
      {0, 0, 1, 1}, {255, 255, 80, 25}, {80, 25, 80, 25}, {81, 26, 80, 25},
      {5, 0, 5, 1}, {0, 7, 1, 7},       {40, 12, 40, 12},
  };
  for (const auto& c : cases) {
    GotoXY(c.col, c.row);
    ExpectCursor(c.want_col, c.want_row);
  }
}

TEST_F(ConsoleTest, ColumnEightyWrapsAtOnceAndScrollsOnTheLastRow) {
  GotoXY(80, 3);
  PutChar('Z');
  EXPECT_EQ(Cell(79, 2), 0x075A);
  ExpectCursor(1, 4);

  // The cursor is at (1, 4), so this lands in screen row 3, and a single scroll brings it to row
  // 2.
  WriteStr("top");
  GotoXY(80, 25);
  PutChar('Z');
  // The scroll came with the wrap, before anything else was written.
  EXPECT_EQ(fake_.Row(2), "top");
  EXPECT_EQ(Cell(79, 23), 0x075A);
  EXPECT_EQ(fake_.Row(24), "");
  ExpectCursor(1, 25);
  EXPECT_EQ(WhereY(), 25);
}

TEST_F(ConsoleTest, EightyCharactersThenALineEndLeaveAnEmptyRow) {
  // The 80th character already wraps to row 2, so the line end moves on from there to row 3 and
  // leaves row 2 empty.
  WriteLine(Short(std::string(80, 'A')));
  WriteLine("B");
  EXPECT_EQ(fake_.Row(0), std::string(80, 'A'));
  EXPECT_EQ(fake_.Row(1), "");
  EXPECT_EQ(fake_.Row(2), "B");

  // The driver's rule: 80 characters with no line end, next text below it.
  ClearWindow();
  WriteStr(Short(std::string(80, '-')));
  ExpectCursor(1, 2);
}

TEST_F(ConsoleTest, ControlCharacters) {
  // The bell text is split into two literals because B is a hexadecimal digit and would otherwise
  // join the \x07 escape.
  const struct {
    const char* text;
    const char* row0;
    const char* row1;
    int col, row;
  } cases[] = {
      {"AB\nC", "AB", "  C", 4, 2},  // LF keeps the column
      {"ABC\rX", "XBC", "", 2, 1},   // CR back to column 1, same row
      {"\bA", "A", "", 2, 1},        // BS at column 1 stays there
      {"AB\b", "AB", "", 2, 1},      // BS never erases
      {"AB\b \b", "A", "", 2, 1},    // backspace, space, backspace erases
      {"A\tB", "A\tB", "", 4, 1},    // TAB is a glyph of one cell
      {"A\x07"
       "B",
       "AB", "", 3, 1},  // BEL writes no cell and does not move
  };
  for (const auto& c : cases) {
    ClearWindow();
    fake_.stdout_text.clear();
    WriteStr(c.text);
    EXPECT_EQ(fake_.Row(0), c.row0) << c.text;
    EXPECT_EQ(fake_.Row(1), c.row1) << c.text;
    ExpectCursor(c.col, c.row);
  }
  // The text is cleared before each case, so this sees the last one only; the bell case must stay
  // at the end of the table.
  EXPECT_EQ(fake_.stdout_text, "\a");
}

TEST_F(ConsoleTest, EveryOtherCodeIsStoredAsAGlyph) {
  SetColor(0x1E);
  for (int code = 0; code < 256; ++code) {
    if (code == 7 || code == 8 || code == 10 || code == 13) continue;
    GotoXY(1, 1);
    PutChar(static_cast<char>(code));
    // Codes from 128 up are negative where char is signed. Code 0xFF must give 0x1EFF; a
    // sign-extended value would overwrite the attribute.
    ASSERT_EQ(Cell(0, 0), 0x1E00 | code) << code;
    ExpectCursor(2, 1);
  }
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrollsInABlankRowWhateverTheColour) {
  FillRow(1, 0x0731);   // '1'
  FillRow(24, 0x0739);  // '9'
  SetColor(0x4E);
  GotoXY(10, 25);
  // Sampled after GotoXY, so that only the placements of the line feed count.
  const uint32_t placed = fake_.set_cursor_calls;
  PutChar('\n');
  EXPECT_EQ(fake_.Row(0), std::string(80, '1'));
  EXPECT_EQ(fake_.Row(23), std::string(80, '9'));
  for (int col = 0; col < 80; ++col) ASSERT_EQ(Cell(col, 24), kBlankCell) << col;
  ExpectCursor(10, 25);
  EXPECT_EQ(WhereY(), 25);
  EXPECT_EQ(fake_.set_cursor_calls, placed + 1);
}

TEST_F(ConsoleTest, ScrollUpMovesNoCursor) {
  FillRow(24, 0x1F41);
  GotoXY(7, 9);
  const uint32_t placed = fake_.set_cursor_calls;
  ScrollUp();
  EXPECT_EQ(fake_.Row(23), std::string(80, 'A'));
  EXPECT_EQ(fake_.Attr(0, 23), 0x1F);
  EXPECT_EQ(Cell(0, 24), kBlankCell);
  ExpectCursor(7, 9);
  EXPECT_EQ(fake_.set_cursor_calls, placed);
}

TEST_F(ConsoleTest, ClearToEolBlanksToTheEndOfTheRowOnly) {
  const struct {
    uint8_t col;
    int first_blank;
  } cases[] = {{1, 0}, {80, 79}, {41, 40}};
  for (const auto& c : cases) {
    // The rows above and below are filled too, so that a clear running past either end of row 5
    // shows.
    for (int row = 4; row <= 6; ++row) FillRow(row, 0x1F58);
    SetColor(0x4E);
    GotoXY(c.col, 6);
    const uint32_t placed = fake_.set_cursor_calls;
    ClearToEol();
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(Cell(col, 5), col < c.first_blank ? 0x1F58 : kBlankCell) << c.col << ":" << col;
    }
    EXPECT_EQ(fake_.Row(4), std::string(80, 'X'));
    EXPECT_EQ(fake_.Row(6), std::string(80, 'X'));
    ExpectCursor(c.col, 6);
    EXPECT_EQ(fake_.set_cursor_calls, placed);
  }
}

TEST_F(ConsoleTest, ClearWindowFillsWithTheCurrentColour) {
  WriteStr("text");
  SetColor(0x1F);
  ClearWindow();
  // Clearing the window takes the current colour, unlike a scroll or ClearToEol, which leave
  // kBlankCell whatever the colour.
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) ASSERT_EQ(Cell(col, row), 0x1F20) << col << "," << row;
  }
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, SetColorAppliesToLaterCharactersOnly) {
  WriteStr("a");
  SetColor(15);
  WriteStr("b");
  EXPECT_EQ(Cell(0, 0), 0x0761);
  EXPECT_EQ(Cell(1, 0), 0x0F62);
}

TEST_F(ConsoleTest, WriteStrPlacesTheHardwareCursorOnce) {
  // 200 characters fill two rows of 80 and 40 cells of the third, which ends at (41, 3). The empty
  // text still places the cursor once.
  const struct {
    std::string text;
    int col, row;
  } cases[] = {
      {"", 1, 1},
      {"hello", 6, 1},
      {std::string(200, 'w'), 41, 3},
      {"ab\r\ncd\b\b", 1, 2},
  };
  for (const auto& c : cases) {
    ClearWindow();
    const uint32_t placed = fake_.set_cursor_calls;
    WriteStr(Short(c.text));
    EXPECT_EQ(fake_.set_cursor_calls, placed + 1) << c.text;
    ExpectCursor(c.col, c.row);
  }
  // Even across a scroll at the bottom.
  GotoXY(1, 25);
  const uint32_t placed = fake_.set_cursor_calls;
  WriteStr(Short(std::string(170, 's')));
  EXPECT_EQ(fake_.set_cursor_calls, placed + 1);
  // 170 characters wrap and scroll twice, then leave 10 on the last row, hence column 11.
  ExpectCursor(11, 25);
  // Outside WriteStr the hardware cursor follows every character.
  const uint32_t before_echo = fake_.set_cursor_calls;
  PutChar('e');
  PutChar('f');
  EXPECT_EQ(fake_.set_cursor_calls, before_echo + 2);
}

TEST_F(ConsoleTest, WriteStrOfAnEmptyTextChangesNoCell) {
  FillRow(0, 0x1F58);
  GotoXY(3, 1);
  WriteStr("");
  EXPECT_EQ(fake_.Row(0), std::string(80, 'X'));
  ExpectCursor(3, 1);
}

TEST_F(ConsoleTest, WriteLineKeepsTheFirst255Characters) {
  // The line end counts towards the 255. 253 characters fill three rows and 13 cells, then CR and
  // LF both fit and lead to (1, 5); with 254 only CR fits, so the row stays 4.
  const struct {
    size_t length;
    int col, row;  // where the cursor ends, from (1, 1)
  } cases[] = {
      {253, 1, 5},   // text, CR, LF
      {254, 1, 4},   // text and CR, no LF
      {255, 16, 4},  // no line end at all
  };
  for (const auto& c : cases) {
    ClearWindow();
    WriteLine(Short(std::string(c.length, 'L')));
    // Three full rows take 240 characters; the rest stand in the fourth.
    EXPECT_EQ(fake_.Row(3), std::string(c.length - 240, 'L')) << c.length;
    ExpectCursor(c.col, c.row);
  }
}

TEST_F(ConsoleTest, AWindowOfOneRow) {
  FillRow(4, 0x0734);
  FillRow(6, 0x0736);
  fake_.video.SetWindow({0, 5, 79, 5});
  GotoXY(1, 9);
  ExpectCursor(1, 1);
  // Filled again so that the line feed has something to blank: with one row, a scroll has no row
  // to move up.
  FillRow(5, 0x0735);
  GotoXY(4, 1);
  PutChar('\n');
  EXPECT_EQ(fake_.Row(5), "");
  EXPECT_EQ(fake_.Row(4), std::string(80, '4'));
  EXPECT_EQ(fake_.Row(6), std::string(80, '6'));
  ExpectCursor(4, 1);

  // Wrapping out of the only row blanks it; the 81st character starts anew.
  GotoXY(1, 1);
  WriteStr(Short(std::string(80, 'a') + "b"));
  EXPECT_EQ(fake_.Row(5), "b");
  EXPECT_EQ(fake_.Row(4), std::string(80, '4'));
  EXPECT_EQ(fake_.Row(6), std::string(80, '6'));
}

TEST_F(ConsoleTest, ScrollStaysInsideANarrowedWindow) {
  // Row n holds the letter 'A' + n, so each row shows where it came from: row 5 is 'F', row 9 'J'.
  for (int row = 0; row < 25; ++row) FillRow(row, static_cast<uint16_t>(0x0741 + row));
  fake_.video.SetWindow({0, 5, 79, 9});
  GotoXY(3, 5);
  PutChar('\n');
  // Only rows 5 to 9 move: 'F' drops out, 'G' to 'J' go up one, row 9 turns blank, and 'E' and 'K'
  // outside the window stay.
  EXPECT_EQ(fake_.Row(4), std::string(80, 'E'));
  EXPECT_EQ(fake_.Row(5), std::string(80, 'G'));
  EXPECT_EQ(fake_.Row(8), std::string(80, 'J'));
  EXPECT_EQ(fake_.Row(9), "");
  EXPECT_EQ(fake_.Row(10), std::string(80, 'K'));
  ExpectCursor(3, 5);
}

}  // namespace
