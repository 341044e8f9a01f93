/*
 * Models text video memory as an array of 16-bit cells, with the cursor and mode beside it.
 * Callers pass byte offsets, which are halved to index cells, and whatever falls outside the array
 * is dropped. Teletype never scrolls by itself: on kScroll the caller has to move the page up and
 * fill the new row with `*blank`.
 */
#include "platform/pc/video_buffer.h"

namespace pc {

VideoBuffer::VideoBuffer() {
  for (uint16_t& c : cells_) c = 0x0720;
}

void VideoBuffer::SetMode(uint8_t mode) {
  // Only text modes exist here: 0 to 3 and 7 as asked, anything else is 3.
  mode_ = (mode <= 3 || mode == 7) ? mode : 3;
  for (uint16_t& c : cells_) c = 0x0720;
  display_page_ = 0;
  cursor_page_ = 0;
  cursor_col_ = 0;
  cursor_row_ = 0;
  window_ = platform::TextWindow{0, 0, kColumns - 1, kRows - 1};
}

void VideoBuffer::SetCursor(uint8_t page, uint8_t col, uint8_t row) {
  cursor_page_ = page;
  cursor_col_ = col;
  cursor_row_ = row;
}

VideoBuffer::Teletyped VideoBuffer::Teletype(uint8_t ch, uint16_t* blank) {
  // SetCursor stores any position unchecked, so it is clamped here: row 30 writes on row 24.
  uint16_t col = cursor_col_ < kColumns ? cursor_col_ : kColumns - 1;
  uint16_t row = cursor_row_ < kRows ? cursor_row_ : kRows - 1;
  // Page 1, row 2, column 3 gives 4096 + 163 * 2 = 4422.
  const auto here = static_cast<uint16_t>(display_page_ * kPageBytes + (row * kColumns + col) * 2);
  Teletyped done = Teletyped::kMoved;
  bool line_feed = false;
  switch (ch) {
    case 7:
      done = Teletyped::kBell;
      break;
    case 8:
      if (col > 0) --col;
      break;
    case 10:
      line_feed = true;
      break;
    case 13:
      col = 0;
      break;
    default:
      Store(here, static_cast<uint16_t>((Load(here) & 0xFF00) | ch));
      if (++col == kColumns) {
        col = 0;
        line_feed = true;
      }
      break;
  }
  if (line_feed) {
    if (row + 1 < kRows) {
      ++row;
    } else {
      *blank = static_cast<uint16_t>((Load(here) & 0xFF00) | 0x20);
      done = Teletyped::kScroll;
    }
  }
  SetCursor(display_page_, static_cast<uint8_t>(col), static_cast<uint8_t>(row));
  return done;
}

void VideoBuffer::Fill(uint16_t offset, uint16_t count, uint16_t cell) {
  // The 32-bit index keeps offset / 2 + count from wrapping past 65535.
  for (uint32_t i = offset / 2; i < static_cast<uint32_t>(offset / 2) + count && i < kBytes / 2;
       ++i) {
    cells_[i] = cell;
  }
}

void VideoBuffer::Move(uint16_t to, uint16_t from, uint16_t count) {
  const uint32_t t = to / 2;
  const uint32_t f = from / 2;
  uint32_t n = count;
  // Clipped against both ranges: a target at cell 16380 of 16384 takes 4 cells at most.
  if (t + n > kBytes / 2) n = t < kBytes / 2 ? kBytes / 2 - t : 0;
  if (f + n > kBytes / 2) n = f < kBytes / 2 ? kBytes / 2 - f : 0;
  // Overlapping ranges copy as if through a temporary, whichever way they go.
  if (t <= f) {
    for (uint32_t i = 0; i < n; ++i) cells_[t + i] = cells_[f + i];
  } else {
    // Copied from the end down, since going up from cell 0 to cell 1 would repeat cell 0
    // throughout.
    for (uint32_t i = n; i > 0; --i) cells_[t + i - 1] = cells_[f + i - 1];
  }
}

}  // namespace pc
