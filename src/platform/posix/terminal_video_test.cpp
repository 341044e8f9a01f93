#include "platform/posix/terminal_video.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "console/video_console.h"
#include "doubles/fake_platform.h"
#include "doubles/in_process.h"
#include "platform/forwarding_platform.h"
#include "platform/pc/cp437.h"
#include "platform/platform.h"
#include "platform/video_platform.h"
#include "support/scratch.h"
#include "support/transcript_cases.h"
#include "support/utf8.h"
#include "util/strings.h"

#if MORVANE_HAVE_VTERM
#include <vterm.h>
#endif

namespace posix {
namespace {

using support::AppendUtf8;
using support::DecodeOne;
using Output = TerminalVideo::Output;

constexpr uint16_t kCols = 80;
constexpr uint16_t kRows = 25;

uint16_t At(uint16_t col, uint16_t row) { return static_cast<uint16_t>((row * kCols + col) * 2); }

// Everything the video sent, one entry per write.
struct Capture {
  std::vector<std::string> writes;
  std::string All() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
};

// cols and rows: the size of the terminal the bytes go to.
TerminalVideo MakeVideo(Capture* capture, Output output, bool colour = true, uint16_t cols = kCols,
                        uint16_t rows = kRows) {
  return TerminalVideo([capture](const std::string& bytes) { capture->writes.push_back(bytes); },
                       output, colour, cols, rows);
}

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

// --- The plain transcript, written through the real console.

// Serves the console from a TerminalVideo; every other call goes to a fake
// (the console makes none).
class ConsoleHost final
    : public platform::VideoPlatform<TerminalVideo, platform::ForwardingPlatform> {
 public:
  explicit ConsoleHost(TerminalVideo* video) : VideoPlatform(&rest_), video_(video) {
    ResetConsole();
    ChooseVideoSegment();
    InitConsole();
    ResetTextMode();
    ClearWindow();
  }

  void StdOut(const char* text, uint16_t count) override { video_->StdOut(text, count); }
  void StoreCells(uint16_t segment, uint16_t offset, uint8_t attr, const uint8_t* chars,
                  uint16_t count) override {
    Platform::StoreCells(segment, offset, attr, chars, count);
  }

 private:
  TerminalVideo& Video() override { return *video_; }
  support::Scratch folder_;
  doubles::FakePlatform rest_{{{'C', folder_.path(), {}}}};
  TerminalVideo* video_;
  doubles::PlatformScope scope_{this};
};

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

// --- The terminal, emulated.

#if MORVANE_HAVE_VTERM

// The PC's colour numbers as ANSI palette indices.
int AnsiIndex(int pc_colour) {
  enum { kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite };
  const int base[8] = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};
  return base[pc_colour & 7] + (pc_colour & 8);
}

class Emulator {
 public:
  Emulator(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.damage = [](VTermRect rect, void* user) {
      static_cast<Emulator*>(user)->damaged +=
          (rect.end_row - rect.start_row) * (rect.end_col - rect.start_col);
      return 1;
    };
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_ALTSCREEN && value->boolean)
        static_cast<Emulator*>(user)->altscreen = true;
      return 1;
    };
    callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
      ++static_cast<Emulator*>(user)->pushed_lines;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }

  void Feed(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

  VTermScreenCell Cell(int col, int row) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }

  // The rows as text, trailing blanks trimmed, trailing empty rows dropped.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < rows_; ++row) {
      std::string text;
      for (int col = 0; col < cols_; ++col) {
        const uint32_t c = Cell(col, row).chars[0];
        AppendUtf8(&text, c == 0 ? ' ' : c);
      }
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    vterm_screen_flush_damage(screen_);
  }

  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  // Compares every cell of the terminal's first `rows` rows with the
  // displayed page's rows from `top` on; describes the first difference,
  // empty when there is none.
  std::string Mismatch(const pc::VideoBuffer& buffer, bool colour, int top = 0,
                       int rows = kRows) const {
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < kCols; ++col) {
        const uint16_t want =
            buffer.Cell(static_cast<uint16_t>(col), static_cast<uint16_t>(top + row));
        const VTermScreenCell got = Cell(col, row);
        const auto where = [&]() {
          return "at col " + std::to_string(col) + " row " + std::to_string(top + row) + ", cell " +
                 std::to_string(want);
        };
        uint32_t glyph = DecodeOne(pc::Cp437ToUtf8(want & 0xFF));
        uint32_t shown = got.chars[0] == 0 ? 0x20 : got.chars[0];
        if (shown != glyph) return "glyph " + std::to_string(shown) + " " + where();
        if (got.width != 1) return "width " + std::to_string(got.width) + " " + where();
        const int attr = want >> 8;
        if (!colour) {
          if (!VTERM_COLOR_IS_DEFAULT_FG(&got.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&got.bg) ||
              got.attrs.blink) {
            return "colour without colour " + where();
          }
          continue;
        }
        if (!VTERM_COLOR_IS_INDEXED(&got.fg) || got.fg.indexed.idx != AnsiIndex(attr & 15)) {
          return "foreground " + where();
        }
        if (!VTERM_COLOR_IS_INDEXED(&got.bg) || got.bg.indexed.idx != AnsiIndex(attr >> 4 & 7)) {
          return "background " + where();
        }
        if (got.attrs.blink != (attr >> 7)) return "blink " + where();
        if (got.attrs.bold || got.attrs.reverse || got.attrs.underline) return "extra " + where();
      }
    }
    return std::string();
  }

  int damaged = 0;
  int pushed_lines = 0;
  bool altscreen = false;

 private:
  int rows_;
  int cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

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
