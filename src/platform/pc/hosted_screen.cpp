#include "platform/pc/hosted_screen.h"

#include "platform/pc/cp437.h"

namespace pc {

namespace {

bool SameCodes(const uint8_t* a, const uint8_t* b, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

bool IsBlank(uint8_t code) {
  // The blank and printable ASCII, nearly every cell, without the table.
  if (code == ' ') return true;
  if (code > ' ' && code < 0x7F) return false;
  return Cp437Glyph(code) == u' ';
}

uint16_t RowLength(const VideoBuffer& buffer, uint16_t row, uint16_t at_least) {
  uint16_t kept = 0;
  if (row < VideoBuffer::kRows) {
    // From the row's end: the last non-blank is the first one met.
    const uint16_t* cells = buffer.Row(row);
    for (uint16_t col = VideoBuffer::kColumns; col > 0; --col) {
      const uint16_t cell = cells != nullptr ? cells[col - 1] : buffer.Cell(col - 1, row);
      if (!IsBlank(cell & 0xFF)) {
        kept = col;
        break;
      }
    }
  }
  return kept > at_least ? kept : at_least;
}

void Transcript::Restart(uint16_t printed) {
  printed_ = printed;
  live_row_ = -1;
  live_length_ = 0;
}

void Transcript::UpTo(uint16_t end) {
  if (end > VideoBuffer::kRows) end = VideoBuffer::kRows;
  for (; printed_ < end; ++printed_) {
    uint8_t codes[VideoBuffer::kColumns];
    const uint16_t n = RowLength(*buffer_, printed_, 0);
    for (uint16_t col = 0; col < n; ++col) codes[col] = buffer_->Cell(col, printed_) & 0xFF;
    if (printed_ == live_row_) {
      Rewrite(codes, n);
      live_row_ = -1;
      live_length_ = 0;
    } else {
      sink->Glyphs(codes, n);
    }
    sink->LineEnd();
  }
}

void Transcript::Rewrite(const uint8_t* codes, uint16_t count) {
  const uint16_t shown = live_length_;
  if (count >= shown && SameCodes(codes, live_, shown)) {
    // Typed on: only the new glyphs.
    sink->Glyphs(codes + shown, static_cast<uint16_t>(count - shown));
  } else {
    bool blanks = count < shown && SameCodes(codes, live_, count);
    for (uint16_t i = count; blanks && i < shown; ++i) blanks = IsBlank(live_[i]);
    // Only blanks at the end are gone: the host shows the same.
    if (blanks) return;
    sink->Rewrite(codes, count, shown);
  }
  for (uint16_t i = 0; i < count; ++i) live_[i] = codes[i];
  live_length_ = count;
}

void Transcript::ShowLive() {
  const uint16_t row =
      buffer_->CursorRow() < VideoBuffer::kRows ? buffer_->CursorRow() : VideoBuffer::kRows - 1;
  if (printed_ > row) return;  // out already, with what followed it
  UpTo(row);
  const bool new_row = live_row_ != row;
  if (new_row) {
    live_row_ = row;
    live_length_ = 0;
  }
  sink->Prompting(new_row);
  // Up to the cursor, the blank after the prompt's colon included.
  const uint16_t col =
      buffer_->CursorCol() < VideoBuffer::kColumns ? buffer_->CursorCol() : VideoBuffer::kColumns;
  uint8_t codes[VideoBuffer::kColumns];
  const uint16_t n = RowLength(*buffer_, row, col);
  for (uint16_t c = 0; c < n; ++c) codes[c] = buffer_->Cell(c, row) & 0xFF;
  Rewrite(codes, n);
}

void Transcript::ScrolledOff() {
  if (printed_ > 0) {
    // Every row above the live one is out, so the live row is not row 0.
    --printed_;
    if (live_row_ > 0) --live_row_;
    return;
  }
  if (keeps_scrolled) {
    UpTo(1);
    printed_ = 0;
  }
  if (live_row_ == 0) {
    live_row_ = -1;
    live_length_ = 0;
  } else if (live_row_ > 0) {
    --live_row_;
  }
}

void Transcript::Rest() {
  uint16_t end = VideoBuffer::kRows;
  while (end > printed_ && RowLength(*buffer_, static_cast<uint16_t>(end - 1), 0) == 0) --end;
  if (live_row_ >= end) end = static_cast<uint16_t>(live_row_ + 1);
  UpTo(end);
}

void Transcript::EndLive() {
  if (live_row_ >= 0) UpTo(static_cast<uint16_t>(live_row_ + 1));
}

void HostedScreen::SetCursor(uint8_t page, uint8_t col, uint8_t row) {
  buffer_.SetCursor(page, col, row);
  taken_ = true;
  Update();
}

void HostedScreen::SetTextMode(uint8_t mode) {
  taken_ = true;
  if (output_ != Output::kGrid) {
    // The reset wipes the screen: what the run wrote on it is printed first.
    WriteRest();
    buffer_.SetMode(mode);
    out_.Restart();
    prompt_.Restart();
    return;
  }
  // What the host shows is known, so only the cells the reset changed are
  // sent.
  buffer_.SetMode(mode);
  Update();
}

void HostedScreen::MoveCells(uint16_t, uint16_t to, uint16_t from, uint16_t count) {
  // Row 1 copied over row 0 is the first step of a scroll: row 0 leaves the
  // screen and, unless printed already, goes out now.
  if (output_ != Output::kGrid && count > 0 && to == PageBase() && from == PageBase() + kCols * 2) {
    out_.ScrolledOff();
    out_.sink->Flush();
    if (prompt_.sink != nullptr) {
      prompt_.ScrolledOff();
      prompt_.sink->Flush();
    }
  }
  buffer_.Move(to, from, count);
}

void HostedScreen::TeletypeChar(uint8_t ch) {
  uint16_t blank = 0;
  switch (buffer_.Teletype(ch, &blank)) {
    case VideoBuffer::Teletyped::kBell:
      if (output_ == Output::kGrid) Bell();
      break;
    case VideoBuffer::Teletyped::kScroll:
      // Moves the displayed page up one row, as the BIOS teletype does.
      for (uint16_t r = 0; r + 1 < kRows; ++r) {
        MoveCells(0, static_cast<uint16_t>(PageBase() + r * kCols * 2),
                  static_cast<uint16_t>(PageBase() + (r + 1) * kCols * 2), kCols);
      }
      buffer_.Fill(static_cast<uint16_t>(PageBase() + (kRows - 1) * kCols * 2), kCols, blank);
      break;
    case VideoBuffer::Teletyped::kMoved:
      break;
  }
}

void HostedScreen::Teletype(const char* text, uint16_t count) {
  taken_ = true;
  for (uint16_t i = 0; i < count; ++i) TeletypeChar(static_cast<uint8_t>(text[i]));
  Update();
}

void HostedScreen::StdOut(const char* text, uint16_t count) {
  if (output_ == Output::kGrid) {
    // Standard output is the screen device: it writes at the hardware
    // cursor, as the BIOS teletype does. Before anything of the screen is
    // there, a line such as the version stays on the host as printed.
    if (taken_) {
      Teletype(text, count);
    } else {
      Unplaced(text, count);
    }
    return;
  }
  // The rows written before the text come first: those above the cursor and,
  // when the text ends a line, the cursor's row if it holds anything.
  bool ends_line = false;
  for (uint16_t i = 0; i < count; ++i) ends_line = ends_line || text[i] == '\n';
  uint16_t end = buffer_.CursorRow();
  if (ends_line && end < kRows && RowLength(buffer_, end, 0) > 0) ++end;
  out_.UpTo(end);
  // Control codes stay controls, every other code is its glyph.
  uint16_t from = 0;
  for (uint16_t i = 0; i <= count; ++i) {
    const uint8_t c = i < count ? static_cast<uint8_t>(text[i]) : 0;
    if (i < count && c >= 0x20) continue;
    out_.sink->Glyphs(reinterpret_cast<const uint8_t*>(text) + from,
                      static_cast<uint16_t>(i - from));
    from = static_cast<uint16_t>(i + 1);
    if (i == count || c == '\r') continue;
    if (c == '\n') {
      out_.sink->LineEnd();
    } else {
      out_.sink->Controls(text + i, 1);
    }
  }
  out_.sink->Flush();
}

void HostedScreen::Update() {
  CheckSize();
  if (output_ == Output::kGrid) {
    Present();
  } else if (output_ == Output::kTeletype) {
    const uint16_t row = CursorRowOnScreen();
    if (out_.Printed() < row) {
      out_.UpTo(row);
      out_.sink->Flush();
    }
  }
}

void HostedScreen::AwaitingKey() {
  CheckSize();
  switch (output_) {
    case Output::kGrid:
      Present();
      break;
    case Output::kTeletype:
      out_.ShowLive();
      out_.sink->Flush();
      break;
    case Output::kPlain:
      if (!prompt_asked_) ShowPromptOn(PromptSink());
      if (prompt_.sink != nullptr) {
        prompt_.ShowLive();
        prompt_.sink->Flush();
      }
      break;
  }
}

void HostedScreen::ShowPromptOn(TextSink* sink) {
  prompt_asked_ = true;
  prompt_.sink = sink;
  // Rows that left the screen before the prompt are no longer what it asks about.
  prompt_.keeps_scrolled = false;
}

void HostedScreen::BecomeTeletype(uint16_t printed) {
  output_ = Output::kTeletype;
  out_.Restart(printed);
}

void HostedScreen::WriteRest() {
  out_.Rest();
  out_.sink->Flush();
  if (prompt_.sink != nullptr) {
    prompt_.EndLive();
    prompt_.sink->Flush();
  }
}

void HostedScreen::Finish() {
  CheckSize();
  if (output_ != Output::kGrid) {
    WriteRest();
    return;
  }
  if (taken_) FinishGrid();
}

}  // namespace pc
