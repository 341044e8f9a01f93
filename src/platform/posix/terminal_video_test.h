// What the terminal video's tests share: a video whose bytes are captured,
// the real console served from it (ConsoleHost), and, where libvterm is
// there, an emulated terminal (Emulator) that plays the bytes back to compare
// its screen with the buffer.
#ifndef MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_TEST_H
#define MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_TEST_H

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
#include "platform/posix/terminal_video.h"
#include "platform/video_platform.h"
#include "support/scratch.h"
#include "support/transcript_cases.h"
#include "support/utf8.h"
#include "util/strings.h"

#if MORVANE_HAVE_VTERM
#include <vterm.h>
#endif

namespace posix {

using support::AppendUtf8;
using support::DecodeOne;
using Output = TerminalVideo::Output;

constexpr uint16_t kCols = 80;
constexpr uint16_t kRows = 25;

// The byte offset of a cell in text memory, two bytes to a cell: column 3 of row 2 is (2 * 80 + 3)
// * 2 = 326.
inline uint16_t At(uint16_t col, uint16_t row) {
  return static_cast<uint16_t>((row * kCols + col) * 2);
}

// Everything the video sent, one entry per write.
struct Capture {
  // Entries stay in the order of sending, so All() gives the stream just as a terminal would have
  // received it.
  std::vector<std::string> writes;
  std::string All() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
};

// cols and rows: the size of the terminal the bytes go to.
inline TerminalVideo MakeVideo(Capture* capture, Output output, bool colour = true,
                               uint16_t cols = kCols, uint16_t rows = kRows) {
  // The sink keeps the bare pointer, so the Capture has to outlive the video made here.
  return TerminalVideo([capture](const std::string& bytes) { capture->writes.push_back(bytes); },
                       output, colour, cols, rows);
}

// Serves the console from a TerminalVideo; every other call goes to a fake
// (the console makes none).
class ConsoleHost final
    : public platform::VideoPlatform<TerminalVideo, platform::ForwardingPlatform> {
 public:
  // The base is built before rest_ and is handed only its address. The console calls wait for the
  // body, when all members, scope_ included, are in place.
  explicit ConsoleHost(TerminalVideo* video) : VideoPlatform(&rest_), video_(video) {
    ResetConsole();
    ChooseVideoSegment();
    InitConsole();
    ResetTextMode();
    ClearWindow();
  }

  // VideoPlatform does not pass StdOut on, so it needs its own override to reach the video.
  void StdOut(const char* text, uint16_t count) override { video_->StdOut(text, count); }
  void StoreCells(uint16_t segment, uint16_t offset, uint8_t attr, const uint8_t* chars,
                  uint16_t count) override {
    // The qualified name runs Platform's own version without virtual dispatch, rather than one
    // that a class in between may supply.
    Platform::StoreCells(segment, offset, attr, chars, count);
  }

 private:
  TerminalVideo& Video() override { return *video_; }
  support::Scratch folder_;
  // Built from folder_'s path, so folder_ must stay declared above it.
  doubles::FakePlatform rest_{{{'C', folder_.path(), {}}}};
  TerminalVideo* video_;
  // Declared last, so that it is built after the other members and destroyed before them.
  doubles::PlatformScope scope_{this};
};

#if MORVANE_HAVE_VTERM

// The PC's colour numbers as ANSI palette indices.
inline int AnsiIndex(int pc_colour) {
  enum { kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite };
  // The two orders differ by red and blue changing places; bit 3, the bright half, carries over.
  // PC colour 12 takes base[4], which is kRed = 1, and adds 8, giving 9.
  const int base[8] = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};
  return base[pc_colour & 7] + (pc_colour & 8);
}

// Feed drives the emulated terminal; the callbacks add up what happened on the way, while Cell,
// Rows, Cursor and Mismatch read the resulting state. libvterm keeps pointers to callbacks_ and to
// the object itself, so an Emulator must stay at its address.
class Emulator {
 public:
  Emulator(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    // Without this the bytes of a multi-byte character would not be put together into one glyph.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.damage = [](VTermRect rect, void* user) {
      // The ends are exclusive: rows 2 to 3 and columns 10 to 15 add 5. A cell damaged twice
      // counts twice.
      static_cast<Emulator*>(user)->damaged +=
          (rect.end_row - rect.start_row) * (rect.end_col - rect.start_col);
      return 1;
    };
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      // Only entering the alternate screen is noted; leaving it does not clear the flag.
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
    // The callbacks are already set, so cells cleared by this reset can count as damage. Zero
    // `damaged` before measuring a particular write.
    vterm_screen_reset(screen_, 1);
  }
  // Frees the screen too, which belongs to the VTerm.
  ~Emulator() { vterm_free(vt_); }

  void Feed(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

  VTermScreenCell Cell(int col, int row) const {
    VTermScreenCell cell;
    // VTermPos takes the row first, the reverse of this method's parameters.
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
      // For an all-blank row the search returns npos, and npos + 1 wraps to 0, so the whole text
      // goes.
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  void Resize(int rows, int cols) {
    // Rows() walks by these two, so they must change together with the terminal's own size.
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
        // A cell never written holds 0 and looks the same as a blank, so it matches a space in the
        // buffer.
        uint32_t shown = got.chars[0] == 0 ? 0x20 : got.chars[0];
        if (shown != glyph) return "glyph " + std::to_string(shown) + " " + where();
        // A double-width glyph would take the next column as well and shift the rest of the row.
        if (got.width != 1) return "width " + std::to_string(got.width) + " " + where();
        // The high byte is the attribute, the low byte the character. 0x1E41 is 'A' with attribute
        // 0x1E: foreground 14, expected as index 11, background 1, expected as index 4, no blink.
        const int attr = want >> 8;
        if (!colour) {
          if (!VTERM_COLOR_IS_DEFAULT_FG(&got.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&got.bg) ||
              got.attrs.blink) {
            return "colour without colour " + where();
          }
          // Without colour the bold, reverse and underline check below is not reached.
          continue;
        }
        if (!VTERM_COLOR_IS_INDEXED(&got.fg) || got.fg.indexed.idx != AnsiIndex(attr & 15)) {
          return "foreground " + where();
        }
        // Bits 4 to 6 only; bit 7 is blink, so backgrounds stay within the first eight indices.
        if (!VTERM_COLOR_IS_INDEXED(&got.bg) || got.bg.indexed.idx != AnsiIndex(attr >> 4 & 7)) {
          return "background " + where();
        }
        if (got.attrs.blink != (attr >> 7)) return "blink " + where();
        // Brightness has to come from indices 8 to 15, so bold counts as a difference even where
        // the colours agree.
        if (got.attrs.bold || got.attrs.reverse || got.attrs.underline) return "extra " + where();
      }
    }
    return std::string();
  }

  // These add up over the object's life; nothing here sets them back, so a test resets them
  // itself.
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

#endif  // MORVANE_HAVE_VTERM

}  // namespace posix

#endif  // MORVANE_PLATFORM_POSIX_TERMINAL_VIDEO_TEST_H
