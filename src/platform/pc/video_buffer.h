// The text-mode video memory and the BIOS video state of one adapter, held in
// ordinary memory: the model that the terminal renderer draws from and that
// tests read back.
#ifndef MORVANE_PLATFORM_PC_VIDEO_BUFFER_H
#define MORVANE_PLATFORM_PC_VIDEO_BUFFER_H

#include <stdint.h>

#include "platform/platform.h"

namespace pc {

class VideoBuffer {
 public:
  static constexpr uint16_t kColumns = 80;
  static constexpr uint16_t kRows = 25;
  static constexpr uint16_t kPageBytes = 4096;
  static constexpr uint16_t kPages = 8;
  static constexpr uint16_t kBytes = kPageBytes * kPages;

  VideoBuffer();

  uint8_t Mode() const { return mode_; }
  uint8_t DisplayPage() const { return display_page_; }
  uint8_t CursorCol() const { return cursor_col_; }
  uint8_t CursorRow() const { return cursor_row_; }
  uint8_t CursorPage() const { return cursor_page_; }
  platform::TextWindow Window() const { return window_; }

  void SetMode(uint8_t mode);  // text-mode reset: clear, home, whole window
  void SelectDisplayPage(uint8_t page) { display_page_ = page; }
  void SetCursor(uint8_t page, uint8_t col, uint8_t row);
  // For tests that start a run with the cursor somewhere else.
  void SetWindow(platform::TextWindow w) { window_ = w; }

  // Offsets are bytes from the buffer's start; cells outside are dropped.
  // Here, not out of line: the console stores every cell it writes.
  void Store(uint16_t offset, uint16_t cell) {
    if (offset / 2 < kBytes / 2) cells_[offset / 2] = cell;
  }
  uint16_t Load(uint16_t offset) const { return offset / 2 < kBytes / 2 ? cells_[offset / 2] : 0; }
  void Fill(uint16_t offset, uint16_t count, uint16_t cell);
  void Move(uint16_t to, uint16_t from, uint16_t count);

  // What the BIOS teletype does with `ch` at the cursor, on the displayed
  // page: BS, CR and LF move the cursor, BEL only rings, any other code is
  // stored under the cell's attribute and wraps at the row's end. A line
  // feed on the last row keeps the cursor there and leaves the scroll to
  // the caller, whose screen must see the row that leaves: the page moves
  // up a row and the new row is `*blank` (the attribute under the cursor).
  enum class Teletyped : uint8_t { kMoved, kBell, kScroll };
  Teletyped Teletype(uint8_t ch, uint16_t* blank);

  // Cell of the displayed page at 0-based column and row.
  uint16_t Cell(uint16_t col, uint16_t row) const {
    return Load(static_cast<uint16_t>(display_page_ * kPageBytes + (row * kColumns + col) * 2));
  }
  // The cells of a row of the displayed page, kColumns of them; null where
  // the row lies past the buffer's end (where Cell reads zeros).
  const uint16_t* Row(uint16_t row) const {
    const uint32_t first = (display_page_ * kPageBytes + row * kColumns * 2u) / 2;
    return first + kColumns <= kBytes / 2 ? cells_ + first : nullptr;
  }

 private:
  uint16_t cells_[kBytes / 2];
  uint8_t mode_ = 3;
  uint8_t display_page_ = 0;
  uint8_t cursor_page_ = 0;
  uint8_t cursor_col_ = 0;
  uint8_t cursor_row_ = 0;
  platform::TextWindow window_{0, 0, 79, 24};
};

}  // namespace pc

#endif  // MORVANE_PLATFORM_PC_VIDEO_BUFFER_H
