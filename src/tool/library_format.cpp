#include "tool/library_format.h"

using platform::Sys;

LibraryHeader Header;
IndexEntry Index[kMaxMembers + 1];
uint8_t* CopyBuffer = nullptr;

namespace {

// Call sites of the guarded operations of this file (see Guard).
constexpr uint16_t kSiteReadCount = 0x0101;
constexpr uint16_t kSiteReadDescription = 0x0102;
constexpr uint16_t kSiteReadAuthor = 0x0103;
constexpr uint16_t kSiteWriteCount = 0x0104;
constexpr uint16_t kSiteWriteDescription = 0x0105;
constexpr uint16_t kSiteWriteAuthor = 0x0106;
constexpr uint16_t kSiteReadName = 0x0111;
constexpr uint16_t kSiteReadOffset = 0x0112;
constexpr uint16_t kSiteReadSize = 0x0113;
constexpr uint16_t kSiteWriteName = 0x0114;
constexpr uint16_t kSiteWriteOffset = 0x0115;
constexpr uint16_t kSiteWriteSize = 0x0116;
constexpr uint16_t kSiteCopyBuffer = 0x0121;

// A length byte from the file may claim more than the field holds; the text
// then keeps the characters that fit.
template <uint8_t Max>
void ReadText(File* f, ShortString<Max>* text, uint16_t site) {
  FileReadExact(f, text->raw, sizeof text->raw);
  Guard(site);
  if (text->raw[0] > Max) text->raw[0] = Max;
}

// The whole field, so the file's layout never depends on the text's length,
// with zeros behind the text: nothing of an earlier, longer text or of a
// loaded header survives in the bytes a reader ignores.
template <uint8_t Max>
void WriteText(File* f, const ShortString<Max>& text, uint16_t site) {
  ShortString<Max> field;
  field.ClearAll();
  field.Assign(text);
  FileWriteExact(f, field.raw, sizeof field.raw);
  Guard(site);
}

}  // namespace

void ReadHeader(File* f) {
  uint8_t count = 0;
  FileReadExact(f, &count, 1);
  Guard(kSiteReadCount);
  Header.count = count;
  ReadText(f, &Header.description, kSiteReadDescription);
  ReadText(f, &Header.author, kSiteReadAuthor);
}

void WriteHeader(File* f) {
  const uint8_t count = Header.count;
  FileWriteExact(f, &count, 1);
  Guard(kSiteWriteCount);
  WriteText(f, Header.description, kSiteWriteDescription);
  WriteText(f, Header.author, kSiteWriteAuthor);
}

void ReadIndex(File* f) { ReadIndexEntries(f, Header.count); }

void ReadIndexEntries(File* f, uint8_t count) {
  const uint16_t outer_member = IoMember;
  for (uint16_t i = 1; i <= count; ++i) {
    IndexEntry& e = Index[i];
    IoMember = i;
    ReadText(f, &e.name, kSiteReadName);

    uint8_t b[4];
    FileReadExact(f, b, 4);
    Guard(kSiteReadOffset);
    uint32_t offset = 0;
    for (int k = 3; k >= 0; --k) offset = offset << 8 | b[k];
    e.offset = static_cast<int32_t>(offset);

    FileReadExact(f, b, 2);
    Guard(kSiteReadSize);
    e.size = static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  IoMember = outer_member;
}

void WriteIndex(File* f) {
  const uint16_t outer_member = IoMember;
  for (uint16_t i = 1; i <= Header.count; ++i) {
    const IndexEntry& e = Index[i];
    IoMember = i;
    WriteText(f, e.name, kSiteWriteName);

    const uint32_t offset = static_cast<uint32_t>(e.offset);
    const uint8_t o[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                          static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 24)};
    FileWriteExact(f, o, 4);
    Guard(kSiteWriteOffset);

    const uint8_t s[2] = {static_cast<uint8_t>(e.size), static_cast<uint8_t>(e.size >> 8)};
    FileWriteExact(f, s, 2);
    Guard(kSiteWriteSize);
  }
  IoMember = outer_member;
}

void TakeCopyBuffer() {
  CopyBuffer = static_cast<uint8_t*>(Sys().Allocate(kCopyBufferSize + 1));
  if (CopyBuffer == nullptr) {
    IoError = kErrNoMemory;
    Guard(kSiteCopyBuffer);
  }
}

void GiveBackCopyBuffer() {
  if (CopyBuffer != nullptr) Sys().Free(CopyBuffer);
  CopyBuffer = nullptr;
}

void ResetLibraryState() {
  Header.description.ClearAll();
  Header.author.ClearAll();
  Header.count = 0;
  for (IndexEntry& e : Index) {
    e.name.ClearAll();
    e.offset = 0;
    e.size = 0;
  }
  // A run that stopped inside a member loop still holds the block.
  GiveBackCopyBuffer();
}
