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

struct LibraryHeader {
  Str36 description;
  Str36 author;
  uint8_t count;
};

// In memory the fields are ordered for size (255 of these on a 16-bit
// machine); on disk the order is name, offset, size.
struct IndexEntry {
  int32_t offset;
  uint16_t size;
  Str12 name;
};

extern LibraryHeader Header;
// Entries 1 to 255; entry 0 is unused.
extern IndexEntry Index[kMaxMembers + 1];
// kCopyBufferSize bytes and one more: one read of a member file asks for a
// byte past its listed size, so that a file that grew since the listing is
// told from one that did not. No member ever uses the spare byte.
extern uint8_t* CopyBuffer;

// Each field is read by one guarded call of exactly its size, in the file's
// order. The index sequences report the entry they are on as the member
// (IoMember).
void ReadHeader(File* f);
void ReadIndex(File* f);
// Entries 1 to `count` only, for a reader that knows the file holds no more.
void ReadIndexEntries(File* f, uint8_t count);
// The header and entries 1 to Count from the file's start, in a few calls;
// a failure stops the run at the guard of the field it met, that field's
// entry as the member.
void WriteHeaderAndIndex(File* f);

// Takes and gives back the copy buffer; failure 203 when it cannot be had.
void TakeCopyBuffer();
void GiveBackCopyBuffer();

void ResetLibraryState();

#endif  // MORVANE_TOOL_LIBRARY_FORMAT_H
