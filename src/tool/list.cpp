#include "tool/list.h"

#include "console/video_console.h"
#include "tool/io_guard.h"
#include "tool/library_format.h"
#include "tool/member_names.h"
#include "tool/program.h"
#include "tool/progress.h"
#include "util/strings.h"

namespace {

// Call sites of the guarded operations of this file (see Guard).
constexpr uint16_t kSiteLength = 0x0601;

// Columns of a member's row: number, name, size, offset, then why it is
// damaged. Scripts read them, so they stay put.
constexpr uint8_t kNumberWidth = 4;
constexpr uint8_t kNameWidth = 12;
constexpr uint8_t kSizeWidth = 7;
constexpr uint8_t kOffsetWidth = 11;
constexpr char kTitles[] = "  No  Name           Size     Offset";

void PadTo(Str255* s, uint16_t width) {
  while (s->Length() < width) s->Append(' ');
}

// A number as wide as its column, as an offset of 32 bits can be, still
// stands apart from the one before.
void AppendRight(Str255* s, int32_t value, uint8_t width) {
  char text[kIntDigits];
  const uint8_t length = FormatInt(value, text);
  for (uint8_t i = length; i < width; ++i) s->Append(' ');
  if (length >= width) s->Append(' ');
  s->Append(text, length);
}

// The start of a member's row: its number and the gap before the name.
void RowStart(uint16_t i, Str255* row) {
  row->Clear();
  AppendRight(row, i, kNumberWidth);
  row->Append("  ");
}

// Why extraction would not give entry `e` back as it describes it: a name
// it refuses (`plain` tells whether it is a plain DOS name), data it cannot
// find where the entry says, or more than the copy buffer holds. Null for
// a whole member.
const char* Damage(const IndexEntry& e, bool plain, int32_t index_end, int32_t length) {
  if (!plain) return NamesDevice(e.Name) ? "device name" : "invalid file name";
  if (e.Offset < 0) return "offset before the start of the file";
  if (e.Size == 0) return nullptr;
  if (e.Offset < index_end) return "data inside the header and index";
  if (e.Size > kCopyBufferSize) return "larger than 20000 bytes";
  if (e.Offset > length - static_cast<int32_t>(e.Size)) return "data past the end of the file";
  return nullptr;
}

// `other`, when not 0, is the entry the damage names. The row is made in
// `row`.
void WriteMemberRow(uint16_t i, const IndexEntry& e, const char* damage, uint16_t other,
                    Str255* row) {
  RowStart(i, row);
  row->Append(e.Name);
  PadTo(row, kNumberWidth + 2 + kNameWidth);
  AppendRight(row, e.Size, kSizeWidth);
  AppendRight(row, e.Offset, kOffsetWidth);
  if (damage != nullptr) {
    row->Append("  ");
    row->Append(damage);
  }
  if (other != 0) AppendInt(row, other);
  // The name as the screen draws its bytes: one cell each, control codes
  // included, so the columns stay put and nothing moves the cursor.
  WriteCells(*row);
  WriteLine("");
}

}  // namespace

uint16_t CheckLibrary(bool show) {
  const int32_t length = FileLength(&Program.LibFile);
  Guard(kSiteLength);
  // Entries the file holds whole; the rest of the count is missing.
  const int32_t room = (length - kHeaderSize) / kEntrySize;
  const uint8_t readable =
      room < Library.Header.Count ? static_cast<uint8_t>(room) : Library.Header.Count;
  ReadIndexEntries(&Program.LibFile, readable);
  const int32_t index_end = kHeaderSize + static_cast<int32_t>(kEntrySize) * Library.Header.Count;

  // The titles over the columns of the rows below.
  static_assert(sizeof kTitles - 1 == kNumberWidth + 2 + kNameWidth + kSizeWidth + kOffsetWidth);
  if (show) WriteLine(kTitles);

  // Every entry the file holds is noted, whole or not, so that a later one
  // of the same name, in any case, names the first (whose file extraction
  // would not replace with it).
  ForgetNames();
  Str255 line;
  uint16_t damaged = 0;
  uint32_t bytes = 0;
  for (uint16_t i = 1; i <= Library.Header.Count; ++i) {
    if (i > readable) {
      ++damaged;
      if (!show) continue;
      RowStart(i, &line);
      line.Append("index entry past the end of the file");
      WriteLine(line);
      continue;
    }
    const IndexEntry& e = Library.Index[i];
    const uint16_t hash = PlainNameHash(e.Name);
    const char* damage = Damage(e, hash != kNotPlain, index_end, length);
    // A name that is not plain is noted under 0: no plain name is its
    // equal in any case, and its own repeats are damaged already.
    uint16_t earlier = NotedName(i, static_cast<uint8_t>(hash));
    if (damage != nullptr) earlier = 0;
    if (earlier != 0) damage = "same name as member ";
    if (damage != nullptr) ++damaged;
    bytes += e.Size;
    if (show) WriteMemberRow(i, e, damage, earlier, &line);
  }
  // A whole library's names are all plain and no two alike (a run checks
  // one library, and begins with none).
  if (damaged == 0) Program.HashedNames = Library.Header.Count;
  if (!show) return damaged;

  line.Clear();
  AppendInt(&line, Library.Header.Count);
  line.Append(" members, ");
  AppendInt(&line, static_cast<int32_t>(bytes));
  line.Append(" bytes");
  WriteLine(line);
  if (damaged != 0) {
    line.Clear();
    AppendInt(&line, damaged);
    line.Append(" members damaged");
    WriteLine(line);
  }
  return damaged;
}

uint16_t ListLibrary() {
  ClearHeader();

  WriteNamed("Library filename: ", Program.LibName);
  WriteLine("");

  ReadHeader(&Program.LibFile);
  WriteHeaderLines();
  WriteLine("");
  return CheckLibrary(true);
}
