// The TFL library file: a 75-byte header, 19 bytes of index per member, then
// the members' bytes. Integers are little-endian.
#ifndef MORVANE_TOOL_LIBRARY_FORMAT_H
#define MORVANE_TOOL_LIBRARY_FORMAT_H

#include <stdint.h>

#include "tool/io_guard.h"
#include "util/short_string.h"

constexpr uint16_t kHeaderSize = 75;
constexpr uint16_t kEntrySize = 19;
constexpr uint16_t kMaxMembers = 255;
constexpr uint16_t kCopyBufferSize = 20000;

// The header and the index entries are laid out in memory as in the file,
// so that the header is one read or write, and the whole index another:
// on a slow machine a call per field costs more than the members' bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the file's integers are read in place");

struct LibraryHeader {
  uint8_t Count;
  Str36 Description;
  Str36 Author;
};
static_assert(sizeof(LibraryHeader) == kHeaderSize);

struct IndexEntry {
  Str12 Name;
  [[gnu::packed]] int32_t Offset;
  [[gnu::packed]] uint16_t Size;
};
static_assert(sizeof(IndexEntry) == kEntrySize);

// The library's record: one header, one index and one copy buffer for the
// whole run.
struct LibraryState {
  LibraryHeader Header;
  // Entries 1 to 255; entry 0 is unused.
  IndexEntry Index[kMaxMembers + 1];
  // kCopyBufferSize bytes and one more: one read of a member file asks for
  // a byte past its listed size, so that a file that grew since the listing
  // is told from one that did not. No member ever uses the spare byte.
  uint8_t* CopyBuffer;
};

extern LibraryState Library;

// The header, and the index, are each one guarded call. A read that ends
// early, or a write cut short, is reported at the field where the bytes
// ended, the index with its entry as the member (IoMember).
void ReadHeader(File* f);
// No members, and the header's texts empty to their last byte, as before a
// library is read: what a file left unread must not show.
void ClearHeader();
void WriteHeader(File* f);
void ReadIndex(File* f);
// Entries 1 to `count` only, for a reader that knows the file holds no more.
void ReadIndexEntries(File* f, uint8_t count);
// `zeroed`: the bytes behind each name are zero already, as an earlier
// WriteIndex left them (it zeroes them, as a reader ignores them).
void WriteIndex(File* f, bool zeroed = false);

// The entries by name, as far as they are noted, so that finding an earlier
// entry of a name costs a look or two rather than one per entry. Begins
// with none noted.
void ForgetNames();
// The first noted entry whose name is entry i's in any case, or 0; with
// none, entry i is noted. `hash` is PlainNameHash of the name.
uint8_t NotedName(uint16_t i, uint8_t hash);

// Takes and gives back the copy buffer; failure 203 when it cannot be had.
void TakeCopyBuffer();
void GiveBackCopyBuffer();

// Zero header and index, no copy buffer (one a stopped run still held is
// given back): the library's record as a run begins.
void ResetLibrary();

#endif  // MORVANE_TOOL_LIBRARY_FORMAT_H
