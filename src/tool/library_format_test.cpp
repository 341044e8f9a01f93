// The header and index sequences on a real file of the host view: the exact
// bytes, one platform call per field read and a few for everything written,
// and what a reader makes of fields that claim more than they hold. (Short
// reads and writes stop the run; those are tested through whole runs in
// extract_test.cpp and fault_sweep_test.cpp.)
#include "tool/library_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "doubles/fake_platform.h"
#include "doubles/faulty_platform.h"
#include "doubles/in_process.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/scratch.h"
#include "support/short_text.h"
#include "tool/program.h"

namespace {

using support::LittleEndian;
using support::Text;
using support::TextField;

template <uint8_t Max>
void Set(ShortString<Max>* s, const std::string& text) {
  s->ClearAll();
  s->Assign(text.data(), static_cast<uint16_t>(text.size()));
}

class LibraryFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.emplace(&counted_);
    ResetProgram();
    ResetLibrary();
  }
  void TearDown() override {
    ResetLibrary();
    scope_.reset();
  }

  support::Scratch tmp_;
  doubles::FakePlatform fake_{{{'C', tmp_.path(), {}}}};
  // Counts the platform's file calls.
  doubles::FaultyPlatform counted_{&fake_};
  std::optional<doubles::PlatformScope> scope_;
  const Str255 lib_ = Str255::From("C:\\LIB.TFL");
};

TEST_F(LibraryFormatTest, WritesEveryFieldWholeLittleEndianTheHeaderAndTheIndexOneCallEach) {
  Library.Header.Count = 3;
  // A longer text before leaves its tail in memory; the file gets zeros there.
  Set(&Library.Header.Description, "A much longer first description");
  Library.Header.Description.Assign("Short");
  Set(&Library.Header.Author, std::string(36, 'z'));
  Set(&Library.Index[1].Name, "A LONGER.TXT");
  Library.Index[1].Name.Assign("A.TXT");
  Library.Index[1].Offset = 0x12345678;
  Library.Index[1].Size = 0xABCD;
  Set(&Library.Index[2].Name, "ABCDEFGH.IJK");
  Library.Index[2].Offset = -2;
  Library.Index[2].Size = 0;
  Set(&Library.Index[3].Name, "");
  Library.Index[3].Offset = 0;
  Library.Index[3].Size = 20000;
  Library.Index[4].Size = 77;  // past Count: not written

  File f;
  FileCreate(&f, lib_);
  ASSERT_EQ(Program.IoError, 0);
  uint32_t ops = counted_.ops;
  WriteHeader(&f);
  EXPECT_EQ(counted_.ops - ops, 1u);
  ops = counted_.ops;
  WriteIndex(&f);
  EXPECT_EQ(counted_.ops - ops, 1u);
  FileClose(&f);
  ASSERT_EQ(Program.IoError, 0);

  const std::string expected =
      std::string(1, '\3') + TextField("Short", 36) + TextField(std::string(36, 'z'), 36) +
      TextField("A.TXT", 12) + LittleEndian(0x12345678, 4) + LittleEndian(0xABCD, 2) +
      TextField("ABCDEFGH.IJK", 12) + LittleEndian(0xFFFFFFFE, 4) + LittleEndian(0, 2) +
      TextField("", 12) + LittleEndian(0, 4) + LittleEndian(20000, 2);
  EXPECT_EQ(support::ReadFile(tmp_.Sub("LIB.TFL")), expected);
  EXPECT_EQ(expected.size(), kHeaderSize + 3u * kEntrySize);
  EXPECT_EQ(Program.IoMember, 0);
}

// The largest index, 4,920 bytes with the header: still one call for the
// header and one for the index.
TEST_F(LibraryFormatTest, TheLargestIndexTakesTwoCalls) {
  Library.Header.Count = 255;
  std::string expected = std::string(1, '\xff') + TextField("", 36) + TextField("", 36);
  for (int i = 1; i <= 255; ++i) {
    const std::string name = "M" + std::to_string(i);
    Set(&Library.Index[i].Name, name);
    Library.Index[i].Offset = 4920 + i;
    Library.Index[i].Size = static_cast<uint16_t>(i);
    expected += TextField(name, 12) + LittleEndian(4920 + i, 4) + LittleEndian(i, 2);
  }
  File f;
  FileCreate(&f, lib_);
  const uint32_t ops = counted_.ops;
  WriteHeader(&f);
  WriteIndex(&f);
  EXPECT_EQ(counted_.ops - ops, 2u);
  FileClose(&f);
  ASSERT_EQ(Program.IoError, 0);
  EXPECT_EQ(support::ReadFile(tmp_.Sub("LIB.TFL")), expected);
  EXPECT_EQ(Program.IoMember, 0);
}

TEST_F(LibraryFormatTest, ReadsFieldsAndKeepsWhatFitsOfOverlongLengths) {
  const std::string bytes =
      std::string(1, '\4') + TextField(std::string(36, 'd'), 36, 200) + TextField("Auth", 36) +
      TextField("ABCDEFGHIJKL", 12, 13) + LittleEndian(0x80000001, 4) + LittleEndian(0xFFFF, 2) +
      TextField("B.TXT", 12) + LittleEndian(94, 4) + LittleEndian(10, 2) + TextField("C", 12, 255) +
      LittleEndian(0, 4) + LittleEndian(0, 2) + TextField("", 12) + LittleEndian(0x01020304, 4) +
      LittleEndian(0x0102, 2) + "DATA";
  support::WriteFile(tmp_.Sub("LIB.TFL"), bytes);

  File f;
  FileOpen(&f, lib_);
  ASSERT_EQ(Program.IoError, 0);
  uint32_t ops = counted_.ops;
  ReadHeader(&f);
  EXPECT_EQ(counted_.ops - ops, 1u);
  EXPECT_EQ(Library.Header.Count, 4);
  EXPECT_EQ(Text(Library.Header.Description), std::string(36, 'd'));
  EXPECT_EQ(Library.Header.Description.raw[0], 36);
  EXPECT_EQ(Text(Library.Header.Author), "Auth");

  ops = counted_.ops;
  ReadIndex(&f);
  EXPECT_EQ(counted_.ops - ops, 1u);
  EXPECT_EQ(Text(Library.Index[1].Name), "ABCDEFGHIJKL");
  EXPECT_EQ(Library.Index[1].Name.raw[0], 12);
  EXPECT_EQ(Library.Index[1].Offset, static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(Library.Index[1].Size, 0xFFFF);
  EXPECT_EQ(Text(Library.Index[2].Name), "B.TXT");
  EXPECT_EQ(Library.Index[2].Offset, 94);
  EXPECT_EQ(Library.Index[2].Size, 10);
  // The length byte claims 255: the field's 12 bytes, the tail zeros included.
  EXPECT_EQ(Text(Library.Index[3].Name), std::string("C") + std::string(11, '\0'));
  EXPECT_EQ(Text(Library.Index[4].Name), "");
  EXPECT_EQ(Library.Index[4].Offset, 0x01020304);
  EXPECT_EQ(Library.Index[4].Size, 0x0102);
  EXPECT_EQ(Program.IoError, 0);
  EXPECT_EQ(Program.IoMember, 0);

  // The index ends where the data begin.
  char rest[4] = {};
  FileReadExact(&f, rest, 4);
  EXPECT_EQ(std::string(rest, 4), "DATA");
  FileClose(&f);
}

TEST_F(LibraryFormatTest, CountZeroReadsNoIndex) {
  support::WriteFile(tmp_.Sub("LIB.TFL"),
                     std::string(1, '\0') + TextField("", 36) + TextField("", 36) + "X");
  File f;
  FileOpen(&f, lib_);
  ReadHeader(&f);
  const uint32_t ops = counted_.ops;
  ReadIndex(&f);
  EXPECT_EQ(counted_.ops, ops);
  FileClose(&f);
  EXPECT_EQ(Program.IoError, 0);
}

TEST_F(LibraryFormatTest, CopyBufferHoldsTwentyThousandBytesAndOneMoreAndGoesBack) {
  TakeCopyBuffer();
  ASSERT_NE(Library.CopyBuffer, nullptr);
  Library.CopyBuffer[0] = 1;
  Library.CopyBuffer[kCopyBufferSize] = 2;  // the sanitizer knows the block's end
  GiveBackCopyBuffer();
  EXPECT_EQ(Library.CopyBuffer, nullptr);
  EXPECT_EQ(Program.IoError, 0);
}

}  // namespace
