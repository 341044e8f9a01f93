#include "tool/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/video_console.h"
#include "doubles/fake_platform.h"
#include "doubles/in_process.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace {

using support::Short;

constexpr uint16_t kCells = 80 * 25;

// What the screen shows and where both cursors stand.
struct Screen {
  std::vector<uint16_t> cells;
  ConsoleState console;
  uint8_t col, row;
};

class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() : fake_({{'C', tmp_.path(), {}}}) {
    ResetConsole();
    ChooseVideoSegment();
    InitConsole();
    ResetTextMode();
    ClearWindow();
  }

  Screen Take() {
    Screen s{{}, Console, fake_.video.CursorCol(), fake_.video.CursorRow()};
    for (uint16_t i = 0; i < kCells; ++i) s.cells.push_back(fake_.video.Load(i * 2));
    return s;
  }
  void Put(const Screen& s) {
    for (uint16_t i = 0; i < kCells; ++i) fake_.video.Store(i * 2, s.cells[i]);
    Console = s.console;
    fake_.video.SetCursor(0, s.col, s.row);
  }

  support::Scratch tmp_;
  doubles::FakePlatform fake_;
  doubles::PlatformScope scope_{&fake_};
};

// Each text of a run, shown over the one before, leaves the screen as
// writing the whole text, erasing the row behind it and going back to its
// first column does, whatever the run skips.
TEST_F(ProgressTest, EachTextLeavesTheScreenAsWritingItWholeDoes) {
  const std::string head = "Adding: C:\\DIR\\";
  const std::string wide(70, 'W');
  const struct {
    const char* what;
    uint8_t col, row;  // where the run starts
    std::vector<std::string> names;
  } cases[] = {
      {"shorter, longer, same length",
       1,
       5,
       {"LONGNAME.TXT", "A.B", "NOTES.TXT", "READ.ME", "READ.M", "X"}},
      {"a control code in a name",
       1,
       5,
       {"ONE.TXT", "T\rO.TXT", "B\bC.TXT", "BELL\a.TXT", "ONE.TXT"}},
      {"a text that wraps, then short ones",
       1,
       5,
       {"A.TXT", wide, "B.TXT", wide + "MORE", "C.TXT"}},
      {"a wrap on the last row scrolls", 1, 25, {"A.TXT", wide, "B.TXT", "C.TXT"}},
      {"exactly a row",
       1,
       5,
       {"A.TXT", std::string(80 - head.size() - 1, 'N'), std::string(80 - head.size(), 'N'),
        "B.TXT"}},
      // A backspace takes back as many columns as the run started late.
      {"a run that starts inside the row", 3, 5, {"B\bC.TXT", "D.TXT"}},
  };
  // Told that a name holds no control code, the run takes its shortcut.
  for (const bool told : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(told ? "glyphs told" : "glyphs not told");
      GotoXY(1, c.row);
      ClearProgressLine();
      GotoXY(c.col, c.row);
      uint8_t row = 0;
      for (const std::string& name : c.names) {
        SCOPED_TRACE(name);
        const Str255 text = Short(head + name);
        const Screen before = Take();
        WriteStr(text);
        ClearToEol();
        GotoXY(1, WhereY());
        const Screen want = Take();
        Put(before);
        const bool glyphs = told && std::none_of(name.begin(), name.end(), [](char ch) {
                              return static_cast<unsigned char>(ch) <= 13;
                            });
        ShowNextProgress(text, static_cast<uint8_t>(head.size()), &row, glyphs);
        const Screen got = Take();
        EXPECT_EQ(got.cells, want.cells);
        EXPECT_EQ(got.console.CursorCol, want.console.CursorCol);
        EXPECT_EQ(got.console.CursorRow, want.console.CursorRow);
        EXPECT_EQ(got.col, want.col);
        EXPECT_EQ(got.row, want.row);
      }
    }
  }
}

}  // namespace
