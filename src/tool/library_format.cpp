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

// The header and index go out in pieces of this many bytes rather than a
// field at a time, one call each, and a failure is still told at the guard of
// the field whose bytes did not get out, as if each field had its own call.
constexpr uint16_t kPieceSize = 512;
uint8_t Piece[kPieceSize];
uint16_t PieceUsed = 0;
uint16_t PieceStart = 0;  // where Piece[0] goes in the file
File* PieceFile = nullptr;

// The guard of the field at `at` in the header and index, with its entry as
// the member.
void GuardFieldAt(uint16_t at) {
  uint16_t site = kSiteWriteCount;
  if (at >= kHeaderSize) {
    const uint16_t in_index = static_cast<uint16_t>(at - kHeaderSize);
    IoMember = static_cast<uint16_t>(in_index / kEntrySize + 1);
    const uint16_t in_entry = in_index % kEntrySize;
    site = in_entry < 13 ? kSiteWriteName : in_entry < 17 ? kSiteWriteOffset : kSiteWriteSize;
  } else if (at >= 38) {
    site = kSiteWriteAuthor;
  } else if (at >= 1) {
    site = kSiteWriteDescription;
  }
  Guard(site);
}

void SendPiece() {
  const uint16_t sent = FileWriteExact(PieceFile, Piece, PieceUsed);
  if (IoError != 0) GuardFieldAt(static_cast<uint16_t>(PieceStart + sent));
  PieceStart = static_cast<uint16_t>(PieceStart + PieceUsed);
  PieceUsed = 0;
}

void PutByte(uint8_t byte) {
  if (PieceUsed == kPieceSize) SendPiece();
  Piece[PieceUsed++] = byte;
}

// The whole field, so the file's layout never depends on the text's length,
// with zeros behind the text: nothing of an earlier, longer text or of a
// loaded header survives in the bytes a reader ignores.
void PutText(const uint8_t* raw, uint8_t max) {
  const uint8_t length = raw[0] > max ? max : raw[0];
  PutByte(length);
  for (uint8_t i = 1; i <= max; ++i) PutByte(i <= length ? raw[i] : 0);
}

void PutNumber(uint32_t value, uint8_t bytes) {
  for (; bytes > 0; --bytes, value >>= 8) PutByte(static_cast<uint8_t>(value));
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

void WriteHeaderAndIndex(File* f) {
  const uint16_t outer_member = IoMember;
  PieceFile = f;
  PieceUsed = 0;
  PieceStart = 0;
  PutByte(Header.count);
  PutText(Header.description.raw, Str36::kMax);
  PutText(Header.author.raw, Str36::kMax);
  for (uint16_t i = 1; i <= Header.count; ++i) {
    const IndexEntry& e = Index[i];
    PutText(e.name.raw, Str12::kMax);
    PutNumber(static_cast<uint32_t>(e.offset), 4);
    PutNumber(e.size, 2);
  }
  SendPiece();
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
