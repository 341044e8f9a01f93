#include "tool/library_format.h"

#include "tool/program.h"
#include "util/strings.h"

using platform::Sys;

LibraryState Library;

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
void ClampLength(ShortString<Max>* text) {
  if (text->raw[0] > Max) text->raw[0] = Max;
}

// Zeros behind the text (`raw`, of `max` characters), so that nothing of
// an earlier, longer text or of a loaded header survives in the bytes a
// reader ignores.
[[gnu::noinline]] void ZeroTail(uint8_t* raw, uint8_t max) {
  const uint8_t length = raw[0] > max ? max : raw[0];
  __builtin_memset(raw + 1 + length, 0, static_cast<size_t>(max - length));
}

// Stops the run when a transfer of `count` bytes moved only `done`: at the
// site of the field of `sites` (one per field, `ends` the offsets where the
// fields end, within a record of `record` bytes) in which the bytes ended.
// Records are counted from 1 as the member, when `per_record`.
void GuardFields(uint16_t done, uint16_t count, uint16_t record, const uint8_t* ends,
                 const uint16_t* sites, bool per_record) {
  uint16_t at = done < count ? done : 0;
  const uint16_t outer_member = Program.IoMember;
  if (per_record) Program.IoMember = static_cast<uint16_t>(at / record + 1);
  at = static_cast<uint16_t>(at % record);
  uint8_t field = 0;
  while (at >= ends[field]) ++field;
  Guard(sites[field]);
  Program.IoMember = outer_member;
}

constexpr uint8_t kHeaderEnds[] = {1, 38, 75};
constexpr uint16_t kReadHeaderSites[] = {kSiteReadCount, kSiteReadDescription, kSiteReadAuthor};
constexpr uint16_t kWriteHeaderSites[] = {kSiteWriteCount, kSiteWriteDescription, kSiteWriteAuthor};
constexpr uint8_t kEntryEnds[] = {13, 17, 19};
constexpr uint16_t kReadEntrySites[] = {kSiteReadName, kSiteReadOffset, kSiteReadSize};
constexpr uint16_t kWriteEntrySites[] = {kSiteWriteName, kSiteWriteOffset, kSiteWriteSize};

uint16_t IndexBytes(uint8_t count) { return static_cast<uint16_t>(count * kEntrySize); }

}  // namespace

void ReadHeader(File* f) {
  const uint16_t got = FileReadExact(f, &Library.Header, kHeaderSize);
  GuardFields(got, kHeaderSize, kHeaderSize, kHeaderEnds, kReadHeaderSites, false);
  ClampLength(&Library.Header.Description);
  ClampLength(&Library.Header.Author);
}

void ClearHeader() {
  __builtin_memset(static_cast<void*>(&Library.Header), 0, sizeof Library.Header);
}

void WriteHeader(File* f) {
  ZeroTail(Library.Header.Description.raw, Str36::kMax);
  ZeroTail(Library.Header.Author.raw, Str36::kMax);
  const uint16_t done = FileWriteExact(f, &Library.Header, kHeaderSize);
  GuardFields(done, kHeaderSize, kHeaderSize, kHeaderEnds, kWriteHeaderSites, false);
}

void ReadIndex(File* f) { ReadIndexEntries(f, Library.Header.Count); }

void ReadIndexEntries(File* f, uint8_t count) {
  if (count == 0) return;
  const uint16_t bytes = IndexBytes(count);
  const uint16_t got = FileReadExact(f, &Library.Index[1], bytes);
  GuardFields(got, bytes, kEntrySize, kEntryEnds, kReadEntrySites, true);
  for (uint16_t i = 1; i <= count; ++i) ClampLength(&Library.Index[i].Name);
}

void WriteIndex(File* f, bool zeroed) {
  if (Library.Header.Count == 0) return;
  const uint8_t last = zeroed ? 0 : Library.Header.Count;
  // In place, without a call per entry: each entry costs a slow machine.
  for (uint16_t i = 1; i <= last; ++i) {
    uint8_t* const raw = Library.Index[i].Name.raw;
    for (uint8_t j = raw[0]; j < Str12::kMax;) raw[++j] = 0;
  }
  const uint16_t bytes = IndexBytes(Library.Header.Count);
  const uint16_t done = FileWriteExact(f, &Library.Index[1], bytes);
  GuardFields(done, bytes, kEntrySize, kEntryEnds, kWriteEntrySites, true);
}

void ForgetNames() { __builtin_memset(Program.FirstWithHash, 0, sizeof Program.FirstWithHash); }

uint8_t NotedName(uint16_t i, uint8_t hash) {
  const Str12& name = Library.Index[i].Name;
  Program.NameHash[i] = hash;
  for (uint8_t j = Program.FirstWithHash[hash]; j != 0; j = Program.NextWithHash[j]) {
    if (SameText(Library.Index[j].Name, name)) return j;
  }
  Program.NextWithHash[i] = Program.FirstWithHash[hash];
  Program.FirstWithHash[hash] = static_cast<uint8_t>(i);
  return 0;
}

void TakeCopyBuffer() {
  Library.CopyBuffer = static_cast<uint8_t*>(Sys().Allocate(kCopyBufferSize + 1));
  if (Library.CopyBuffer == nullptr) {
    Fail(kErrNoMemory, kOfNone);
    Guard(kSiteCopyBuffer);
  }
}

void GiveBackCopyBuffer() {
  if (Library.CopyBuffer != nullptr) Sys().Free(Library.CopyBuffer);
  Library.CopyBuffer = nullptr;
}

void ResetLibrary() {
  // A run that stopped inside a member loop still holds the block.
  GiveBackCopyBuffer();
  // The header and the index are the file's bytes: cleared as bytes.
  __builtin_memset(static_cast<void*>(&Library), 0, sizeof Library);
}
