// The terminal video: cells, the teletype, and the grid on an emulated
// terminal (libvterm), which must show what the buffer holds.
#include "platform/posix/terminal_video_test.h"

namespace posix {
namespace {

TEST(RowTextTest, GlyphsInUtf8WithTrailingBlanksTrimmed) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kPlain);
  const uint8_t codes[] = {'A', 0x00, 'B', 0xFF, 0xC4, 0x01, ' ', 0x00, 0xFF, ' '};
  for (uint16_t i = 0; i < static_cast<uint16_t>(sizeof codes); ++i)
    video.StoreCell(0xB800, At(i, 3), 0x0700 | codes[i]);
  EXPECT_EQ(video.RowText(3), "A B ─☺");
  EXPECT_EQ(video.RowText(4), "");
  EXPECT_EQ(video.RowText(200), "");
}

TEST(TeletypeTest, WritesAtTheCursorWithTheCellsAttribute) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kPlain);
  pc::VideoBuffer& buffer = video.Buffer();
  buffer.Fill(At(0, 3), kCols, 0x1E20);
  video.SetCursor(0, 5, 3);
  video.Teletype("^C\r\n", 4);
  EXPECT_EQ(buffer.Cell(5, 3), 0x1E5E);
  EXPECT_EQ(buffer.Cell(6, 3), 0x1E43);
  EXPECT_EQ(buffer.CursorCol(), 0);
  EXPECT_EQ(buffer.CursorRow(), 4);

  // At the last column it goes on at the start of the next row.
  video.SetCursor(0, 79, 10);
  video.Teletype("xy", 2);
  EXPECT_EQ(buffer.Cell(79, 10) & 0xFF, 'x');
  EXPECT_EQ(buffer.Cell(0, 11) & 0xFF, 'y');
  EXPECT_EQ(buffer.CursorCol(), 1);
  EXPECT_EQ(buffer.CursorRow(), 11);
}

TEST(TeletypeTest, LineFeedOnTheLastRowScrollsTheScreen) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kPlain);
  pc::VideoBuffer& buffer = video.Buffer();
  for (uint16_t row = 0; row < kRows; ++row) buffer.Store(At(0, row), 0x0741 + row);
  buffer.Store(At(3, 24), 0x4F58);
  video.SetCursor(0, 3, 24);
  video.Teletype("\n", 1);
  for (uint16_t row = 0; row + 1 < kRows; ++row) EXPECT_EQ(buffer.Cell(0, row), 0x0742 + row);
  // The new row is blank in the attribute found under the cursor.
  EXPECT_EQ(buffer.Cell(0, 24), 0x4F20);
  EXPECT_EQ(buffer.CursorCol(), 3);
  EXPECT_EQ(buffer.CursorRow(), 24);
  video.Finish();
  EXPECT_EQ(capture.All().substr(0, 4), "A\nB\n");
}

// The table the Windows console runs too, in the host's line ends.
TEST(TranscriptTableTest, TheCasesComeOutWithLf) {
  for (const support::TranscriptCase& c : support::TranscriptCases()) {
    SCOPED_TRACE(c.name);
    Capture capture;
    TerminalVideo video = MakeVideo(&capture, Output::kPlain);
    support::RunTranscriptCase(
        &video, c, [&capture] { return capture.All(); },
        [](const std::string& expected, const std::string& got) {
          EXPECT_EQ(got, support::WithLineEnds(expected, "\n"));
        });
  }
}

// --- The terminal, emulated.

#if MORVANE_HAVE_VTERM

// Random screens, runs, scrolls, mode resets, teletype output and cursor
// moves, each followed by a cursor placement that presents the buffer, on a
// terminal of `rows` rows: one of fewer than the grid's shows the rows from
// the one at its top, which moves only when the cursor would leave it.
void RandomRun(uint32_t seed, bool colour, int rows = kRows) {
  Capture capture;
  TerminalVideo video =
      MakeVideo(&capture, Output::kGrid, colour, kCols, static_cast<uint16_t>(rows));
  pc::VideoBuffer& buffer = video.Buffer();
  Emulator term(rows, kCols);
  const int view = rows < kRows ? rows : kRows;
  int top = 0;
  std::mt19937 rng(seed);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const auto any_cell = [&]() { return static_cast<uint16_t>(rng() & 0xFFFF); };
  for (int step = 0; step < 300; ++step) {
    const size_t writes_before = capture.writes.size();
    // A mode reset and teletype output place the cursor themselves.
    bool placed = false;
    switch (pick(8)) {
      case 0:  // a whole new screen
        for (uint16_t i = 0; i < kCols * kRows; ++i) video.StoreCell(0xB800, i * 2, any_cell());
        break;
      case 1:  // a run of cells, as a clear or a fill does
        video.FillCells(0xB800, At(pick(kCols), pick(kRows)), static_cast<uint16_t>(pick(300)),
                        any_cell());
        break;
      case 2: {  // the console's scroll of a window
        const int top = pick(kRows);
        const int bottom = top + pick(kRows - top);
        for (int row = top; row < bottom; ++row) {
          video.MoveCells(0xB800, At(0, row), At(0, row + 1), kCols);
        }
        video.FillCells(0xB800, At(0, bottom), kCols, 0x0720);
        break;
      }
      case 3:
        if (pick(4) == 0) {
          video.SetTextMode(3);
          placed = true;
        }
        break;
      case 4: {  // teletype text with line ends, scrolling at the bottom
        std::string text;
        for (int i = pick(200); i > 0; --i) {
          const int kind = pick(10);
          text += kind == 0 ? '\n' : kind == 1 ? '\r' : static_cast<char>(32 + pick(224));
        }
        video.Teletype(text.data(), static_cast<uint16_t>(text.size()));
        placed = true;
        break;
      }
      default:  // a few cells, the bottom-right one often among them
        for (int i = pick(20); i >= 0; --i) {
          video.StoreCell(0xB800, pick(3) == 0 ? At(79, 24) : At(pick(kCols), pick(kRows)),
                          any_cell());
        }
        break;
    }
    video.SetCursor(0, static_cast<uint8_t>(pick(kCols)), static_cast<uint8_t>(pick(kRows)));
    // Storing cells sends nothing; each placement of the cursor (a teletype
    // output or a mode reset is one) sends at most one write.
    ASSERT_LE(capture.writes.size(), writes_before + 2) << "step " << step;
    for (size_t i = writes_before; i < capture.writes.size(); ++i) term.Feed(capture.writes[i]);
    ASSERT_EQ(term.Cursor().col, buffer.CursorCol()) << "step " << step;
    const int now_top = buffer.CursorRow() - term.Cursor().row;
    ASSERT_GE(now_top, 0) << "step " << step;
    ASSERT_LE(now_top, kRows - view) << "step " << step;
    if (!placed && buffer.CursorRow() >= top && buffer.CursorRow() < top + view) {
      ASSERT_EQ(now_top, top) << "the window moved though it held the cursor, step " << step;
    }
    top = now_top;
    const std::string mismatch = term.Mismatch(buffer, colour, top, view);
    ASSERT_EQ(mismatch, "") << "seed " << seed << " rows " << rows << " step " << step;
  }
  EXPECT_EQ(term.pushed_lines, 0) << "the terminal scrolled";
  EXPECT_FALSE(term.altscreen);
}

TEST(TerminalRenderTest, EmulatedScreenMatchesTheBufferAfterRandomChanges) {
  for (uint32_t seed : {1u, 2u, 3u, 20240229u}) RandomRun(seed, true);
}

TEST(TerminalRenderTest, EmulatedScreenMatchesWithoutColour) {
  for (uint32_t seed : {4u, 5u}) RandomRun(seed, false);
}

TEST(TerminalRenderTest, AShortTerminalShowsTheWindowThatHoldsTheCursor) {
  for (int rows : {24, 20, 1}) RandomRun(static_cast<uint32_t>(rows), true, rows);
}

// The pen settings (CSI ... m) in a byte stream.
std::vector<std::string> PenSettings(const std::string& bytes) {
  std::vector<std::string> found;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end < bytes.size() && bytes[end] == 'm') found.push_back(bytes.substr(i + 2, end - i - 2));
    i = end;
  }
  return found;
}

TEST(TerminalRenderTest, NoColourSendsNoColourOrBlink) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kGrid, false);
  for (uint16_t i = 0; i < kCols * kRows; ++i) {
    video.StoreCell(0xB800, i * 2, static_cast<uint16_t>(i * 0x0101 + 0x8000));
  }
  video.SetCursor(0, 0, 0);
  video.SetTextMode(3);
  video.StoreCell(0xB800, At(1, 1), 0x8F41);
  video.SetCursor(0, 2, 1);
  video.Finish();
  for (const std::string& pen : PenSettings(capture.All()))
    EXPECT_TRUE(pen == "0" || pen.empty()) << pen;
}

TEST(TerminalRenderTest, SameScreenTwiceSendsNoCell) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kGrid);
  Emulator term(kRows, kCols);
  std::mt19937 rng(7);
  for (uint16_t i = 0; i < kCols * kRows; ++i) {
    video.StoreCell(0xB800, i * 2, static_cast<uint16_t>(rng()));
  }
  video.SetCursor(0, 10, 10);
  term.Feed(capture.All());
  capture.writes.clear();
  term.damaged = 0;

  // The same cells stored again and the cursor placed where it is.
  for (uint16_t i = 0; i < 40; ++i) video.StoreCell(0xB800, i * 2, video.LoadCell(0xB800, i * 2));
  video.SetCursor(0, 10, 10);
  EXPECT_TRUE(capture.writes.empty());

  // A cursor move alone draws nothing.
  video.SetCursor(0, 3, 4);
  ASSERT_EQ(capture.writes.size(), 1u);
  term.Feed(capture.writes[0]);
  EXPECT_EQ(term.damaged, 0);

  // Two cells changed: those two are sent, in one write.
  capture.writes.clear();
  video.StoreCell(0xB800, At(5, 5), 0x1E41);
  video.StoreCell(0xB800, At(79, 24), 0x1E42);
  video.SetCursor(0, 3, 4);
  ASSERT_EQ(capture.writes.size(), 1u);
  term.Feed(capture.writes[0]);
  EXPECT_EQ(term.damaged, 2);
  EXPECT_EQ(term.Mismatch(video.Buffer(), true), "");
}

TEST(TerminalRenderTest, ModeResetClearsTheWholeMainScreen) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kGrid);
  Emulator term(30, 100);
  term.Feed(std::string(3000, '#'));
  video.StoreCell(0xB800, At(0, 0), 0x0758);
  video.SetTextMode(3);
  term.Feed(capture.All());
  EXPECT_EQ(term.Mismatch(video.Buffer(), true), "");
  for (int row = 0; row < 30; ++row) {
    for (int col = kCols; col < 100; ++col) ASSERT_EQ(term.Cell(col, row).chars[0], 0u);
  }
  for (int col = 0; col < 100; ++col) ASSERT_EQ(term.Cell(col, 27).chars[0], 0u);
  EXPECT_EQ(term.Cursor().row, 0);
  EXPECT_EQ(term.Cursor().col, 0);
  EXPECT_FALSE(term.altscreen);
}

TEST(TerminalRenderTest, BottomRightCellNeverScrollsAndFinishRestoresTheTerminal) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kGrid);
  Emulator term(kRows, kCols);
  video.SetTextMode(3);
  for (uint16_t i = 0; i < kCols * kRows; ++i) video.StoreCell(0xB800, i * 2, 0x9F30 + i % 10);
  video.SetCursor(0, 79, 24);
  video.StoreCell(0xB800, At(78, 24), 0x1F21);
  video.SetCursor(0, 12, 7);
  video.Finish();
  term.Feed(capture.All());
  EXPECT_EQ(term.pushed_lines, 0);
  EXPECT_EQ(term.Mismatch(video.Buffer(), true), "");
  EXPECT_EQ(term.Cursor().row, 7);
  EXPECT_EQ(term.Cursor().col, 12);

  // After the end the terminal writes in its own colours and wraps again.
  term.Feed("\x1b[1;80HXY");
  const VTermScreenCell y = term.Cell(0, 1);
  EXPECT_EQ(y.chars[0], static_cast<uint32_t>('Y'));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&y.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&y.bg));
  EXPECT_FALSE(y.attrs.blink);
}

TEST(TerminalRenderTest, StandardOutputWritesAtTheHardwareCursor) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kGrid);
  Emulator term(kRows, kCols);
  video.SetTextMode(3);
  video.SetCursor(0, 6, 2);
  term.Feed(capture.All());
  capture.writes.clear();
  video.StdOut("\aRuntime error 100 at 0501:0000.\r\n", 34);
  ASSERT_EQ(capture.writes.size(), 1u);
  EXPECT_EQ(capture.writes[0][0], '\a');
  term.Feed(capture.All());
  EXPECT_EQ(video.RowText(2), "      Runtime error 100 at 0501:0000.");
  EXPECT_EQ(term.Mismatch(video.Buffer(), true), "");
  EXPECT_EQ(term.Cursor().row, 3);
  EXPECT_EQ(term.Cursor().col, 0);
}

TEST(TerminalRenderTest, TheFirstFrameIsDrawnOnce) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kGrid, true);
  Emulator term(kRows, kCols);
  term.damaged = 0;
  // The console's start-up: a cursor placement, the mode reset, the clear.
  ConsoleHost host(&video);
  term.Feed(capture.All());
  size_t clears = 0;
  for (size_t at = capture.All().find("\x1b[2J"); at != std::string::npos;
       at = capture.All().find("\x1b[2J", at + 1)) {
    ++clears;
  }
  EXPECT_EQ(clears, 1u);
  // The clear, then every cell once in its colours.
  EXPECT_EQ(term.damaged, 2 * kCols * kRows);
  EXPECT_EQ(term.Mismatch(video.Buffer(), true), "");
}

TEST(TerminalRenderTest, AGridResizedButStillLargeEnoughIsDrawnWholeAgain) {
  Capture capture;
  TerminalVideo video = MakeVideo(&capture, Output::kGrid, true);
  ConsoleHost host(&video);
  WriteLine("kept");
  Emulator term(30, 100);
  term.Feed(capture.All());
  // The terminal lost what it showed.
  term.Feed("\x1b[H\x1b[2J");
  capture.writes.clear();
  video.Resized(100, 30);
  video.SetCursor(0, 0, 1);
  term.Feed(capture.All());
  EXPECT_EQ(video.CurrentOutput(), Output::kGrid);
  EXPECT_EQ(term.Mismatch(video.Buffer(), true), "");
}

#endif  // MORVANE_HAVE_VTERM

}  // namespace
}  // namespace posix
