// The plain transcript of a hosted screen, as a table of cases that the
// Linux terminal's and the Windows console's tests each run against their
// own sink: the same rows must come out on both, in each host's line ends.
#ifndef MORVANE_TESTS_SUPPORT_TRANSCRIPT_CASES_H
#define MORVANE_TESTS_SUPPORT_TRANSCRIPT_CASES_H

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/hosted_screen.h"

namespace support {

struct ScreenStep {
  enum Kind : uint8_t {
    kRow,       // `text` stored from column 0 of `row`, in `attr`
    kCursor,    // the cursor placed at column `col` of `row`
    kTeletype,  // `text` through the BIOS teletype
    kStdOut,    // `text` on the program's standard output
    kScroll,    // the page moved up a row, as the console scrolls it
    kMode,      // a text-mode reset
    kWritten,   // what the sink holds so far is `text`
  };
  ScreenStep(Kind k, int r = 0, std::string t = {}, int c = 0, uint8_t a = 7)
      : kind(k), row(r), text(std::move(t)), col(c), attr(a) {}
  Kind kind;
  int row;
  std::string text;
  int col;
  uint8_t attr;
};

struct TranscriptCase {
  const char* name;
  std::vector<ScreenStep> steps;
  std::string plain;  // all that is written by the end, "\n" for each line end
};

inline std::string WithLineEnds(const std::string& text, const std::string& line_end) {
  std::string out;
  for (const char c : text) out += c == '\n' ? line_end : std::string(1, c);
  return out;
}

inline std::vector<TranscriptCase> TranscriptCases() {
  using S = ScreenStep;
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\xe2\x94\x80";
  std::vector<ScreenStep> letters;
  std::string letter_lines;
  for (int row = 0; row < 25; ++row) {
    letters.push_back({S::kRow, row, std::string(1, static_cast<char>('A' + row))});
    letter_lines += std::string(1, static_cast<char>('A' + row)) + "\n";
  }
  letters.push_back({S::kCursor, 24, "", 3});
  letters.push_back({S::kTeletype, 0, "\n"});
  letters.push_back({S::kWritten, 0, "A\n"});
  return {
      {"TheRowsComeOutInUtf8AtTheEndWithoutTheEmptyOnesBelow",
       {{S::kMode},
        {S::kRow, 0, "-- Morvane", 0, 15},
        {S::kRow, 1, std::string(80, '\xc4'), 0, 8},
        {S::kRow, 3, "caf\x82  "},
        {S::kCursor, 4},
        {S::kWritten, 0, ""}},
       "-- Morvane\n" + rule + "\n\ncaf\xc3\xa9\n"},
      {"OwnOutputFollowsTheRowsAboveItAndARowScrolledOffIsKept",
       {{S::kMode},
        {S::kRow, 0, "first"},
        {S::kRow, 1, "second"},
        {S::kCursor, 2},
        {S::kStdOut, 0, "Runtime error 005 at 0301:0000.\r\n"},
        {S::kWritten, 0, "first\nsecond\nRuntime error 005 at 0301:0000.\n"},
        // The page moves up one row: row 0 leaves, and was printed already.
        {S::kScroll},
        {S::kRow, 1, "third"},
        {S::kCursor, 2}},
       "first\nsecond\nRuntime error 005 at 0301:0000.\nthird\n"},
      {"ALineFeedOnTheLastRowWritesTheRowThatLeaves", letters, letter_lines},
      {"ABellOfTheProgramComesBeforeTheRowItInterrupts",
       {{S::kRow, 0, "before"},
        {S::kRow, 1, "Desc: ab"},
        {S::kCursor, 1, "", 8},
        {S::kStdOut, 0, "\a"},
        {S::kWritten, 0, "before\n\a"}},
       "before\n\aDesc: ab\n"},
      {"AModeResetWritesTheScreenItWipes",
       {{S::kRow, 0, "old screen"},
        {S::kCursor, 1},
        {S::kMode},
        {S::kWritten, 0, "old screen\n"},
        {S::kRow, 0, "new screen"},
        {S::kCursor, 1}},
       "old screen\nnew screen\n"},
  };
}

// Runs the steps on `screen` and then finishes it; `written` gives what its
// sink holds, `check` compares a step's expectation with it.
inline void RunTranscriptCase(
    pc::HostedScreen* screen, const TranscriptCase& c, const std::function<std::string()>& written,
    const std::function<void(const std::string& expected, const std::string& got)>& check) {
  for (const ScreenStep& step : c.steps) {
    switch (step.kind) {
      case ScreenStep::kRow:
        for (size_t i = 0; i < step.text.size(); ++i) {
          screen->StoreCell(
              0xB800, static_cast<uint16_t>((step.row * 80 + i) * 2),
              static_cast<uint16_t>(step.attr << 8 | static_cast<uint8_t>(step.text[i])));
        }
        break;
      case ScreenStep::kCursor:
        screen->SetCursor(0, static_cast<uint8_t>(step.col), static_cast<uint8_t>(step.row));
        break;
      case ScreenStep::kTeletype:
        screen->Teletype(step.text.data(), static_cast<uint16_t>(step.text.size()));
        break;
      case ScreenStep::kStdOut:
        screen->StdOut(step.text.data(), static_cast<uint16_t>(step.text.size()));
        break;
      case ScreenStep::kScroll:
        for (uint16_t r = 0; r + 1 < 25; ++r) {
          screen->MoveCells(0xB800, static_cast<uint16_t>(r * 160),
                            static_cast<uint16_t>((r + 1) * 160), 80);
        }
        screen->FillCells(0xB800, 24 * 160, 80, 0x0720);
        break;
      case ScreenStep::kMode:
        screen->SetTextMode(3);
        break;
      case ScreenStep::kWritten:
        check(step.text, written());
        break;
    }
  }
  screen->Finish();
  check(c.plain, written());
}

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_TRANSCRIPT_CASES_H
