// The Windows file services on a real Windows file system (under Wine in
// CI): replacing, sharing between two runs, links never written through,
// names in the DOS character set, devices and read-only files as DOS has
// them. Links to folders come from tests/windows/backend_tests.sh, which
// makes them on the host (Wine shows a host link to a folder as a
// reparse point, and cannot make one itself).
#include "platform/windows/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows/dos_text.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace win {
namespace {

using support::Short;
using support::Text;

using platform::DosError;
using platform::FileHandle;

std::string Dos(const std::wstring& wide) {
  Str255 dos;
  WideToDos(wide.c_str(), wide.size(), &dos);
  return Text(dos);
}

std::wstring Wide(const std::string& dos) {
  wchar_t w[kWidePath];
  DosToWide(dos.data(), dos.size(), w);
  return w;
}

// A folder of the test's own in the temporary folder, removed at the end.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = Dos(scratch_.wide_path()); }

  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }

  // The files by their DOS names.
  static void Put(const std::string& path, const std::string& bytes) {
    support::WriteFile(Wide(path), bytes);
  }
  static std::string Slurp(const std::string& path) { return support::ReadFile(Wide(path)); }
  static bool Exists(const std::string& path) { return support::Exists(Wide(path)); }

  void WriteNew(const std::string& path, const std::string& bytes) {
    FileHandle h = platform::kNoHandle;
    ASSERT_EQ(files_.Create(Short(path), &h), platform::kOk) << path;
    uint16_t n = 0;
    ASSERT_EQ(files_.Write(h, bytes.data(), static_cast<uint16_t>(bytes.size()), &n),
              platform::kOk);
    EXPECT_EQ(n, bytes.size());
    ASSERT_EQ(files_.Close(h), platform::kOk);
  }

  support::Scratch scratch_;
  std::string dir_;
  Files files_;
};

TEST_F(FilesTest, ReplaceTakesTheOldFilesPlaceInOneStep) {
  Put(Path("LIB.TFL"), "old library");
  Put(Path("LIB.$$$"), "new library");
  ASSERT_EQ(files_.Replace(Short(Path("LIB.$$$")), Short(Path("LIB.TFL"))), platform::kOk);
  EXPECT_EQ(Slurp(Path("LIB.TFL")), "new library");
  EXPECT_FALSE(Exists(Path("LIB.$$$")));
}

TEST_F(FilesTest, ReplaceNeverTakesTheNameOfAReadOnlyFileOrAFolder) {
  Put(Path("RO.TFL"), "kept");
  SetFileAttributesW(Wide(Path("RO.TFL")).c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(CreateDirectoryW(Wide(Path("DIR.TFL")).c_str(), nullptr));
  Put(Path("NEW.$$$"), "new");
  EXPECT_EQ(files_.Replace(Short(Path("NEW.$$$")), Short(Path("RO.TFL"))), platform::kAccessDenied);
  EXPECT_EQ(files_.Replace(Short(Path("NEW.$$$")), Short(Path("DIR.TFL"))),
            platform::kAccessDenied);
  EXPECT_EQ(Slurp(Path("RO.TFL")), "kept");
  EXPECT_EQ(Slurp(Path("NEW.$$$")), "new");
}

// RemoveDir takes an empty folder only; the temporary moves into place
// from a folder of its own beside the library.
TEST_F(FilesTest, RemoveDirTakesAnEmptyFolderOnlyAndReplaceMovesAcrossFolders) {
  ASSERT_TRUE(CreateDirectoryW(Wide(Path("EMPTY")).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Wide(Path("FULL")).c_str(), nullptr));
  Put(Path("FULL\\KEEP.TXT"), "kept");
  Put(Path("FILE"), "a file");
  EXPECT_NE(files_.RemoveDir(Short(Path("FULL"))), platform::kOk);
  EXPECT_NE(files_.RemoveDir(Short(Path("FILE"))), platform::kOk);
  EXPECT_EQ(files_.RemoveDir(Short(Path("EMPTY"))), platform::kOk);
  EXPECT_EQ(Slurp(Path("FULL\\KEEP.TXT")), "kept");
  EXPECT_EQ(Slurp(Path("FILE")), "a file");
  ASSERT_TRUE(CreateDirectoryW(Wide(Path("SIDE.$$$")).c_str(), nullptr));
  Put(Path("SIDE.$$$\\LIB.TFL"), "new library");
  Put(Path("LIB.TFL"), "old library");
  ASSERT_EQ(files_.Replace(Short(Path("SIDE.$$$\\LIB.TFL")), Short(Path("LIB.TFL"))),
            platform::kOk);
  EXPECT_EQ(Slurp(Path("LIB.TFL")), "new library");
  EXPECT_EQ(files_.RemoveDir(Short(Path("SIDE.$$$"))), platform::kOk);
}

TEST_F(FilesTest, ASecondRunGivesWayToTheHeldTemporary) {
  Files other;  // another run, as far as sharing goes
  FileHandle mine = platform::kNoHandle;
  ASSERT_EQ(files_.CreateNew(Short(Path("LIB.$$$")), &mine), platform::kOk);
  FileHandle theirs = platform::kNoHandle;
  EXPECT_EQ(other.CreateNew(Short(Path("LIB.$$$")), &theirs), platform::kFileExists);
  EXPECT_EQ(other.Delete(Short(Path("LIB.$$$"))), platform::kSharingViolation);
  EXPECT_EQ(other.Replace(Short(Path("LIB.$$$")), Short(Path("LIB.TFL"))),
            platform::kSharingViolation);
  ASSERT_EQ(files_.Close(mine), platform::kOk);
  // A killed run's leftover is no one's.
  EXPECT_EQ(other.Delete(Short(Path("LIB.$$$"))), platform::kOk);
}

TEST_F(FilesTest, AFileBeingReadIsNeverTruncatedByAnyOfItsNames) {
  Put(Path("LIB.TFL"), "the library");
  ASSERT_TRUE(
      CreateHardLinkW(Wide(Path("TWIN.TFL")).c_str(), Wide(Path("LIB.TFL")).c_str(), nullptr));
  FileHandle reading = platform::kNoHandle;
  ASSERT_EQ(files_.Open(Short(Path("LIB.TFL")), platform::Access::kRead, &reading), platform::kOk);
  FileHandle h = platform::kNoHandle;
  EXPECT_EQ(files_.Create(Short(Path("LIB.TFL")), &h), platform::kSharingViolation);
  EXPECT_EQ(files_.Create(Short(Path("TWIN.TFL")), &h), platform::kSharingViolation);
  bool same = false;
  ASSERT_EQ(files_.SameFile(Short(Path("TWIN.TFL")), reading, &same), platform::kOk);
  EXPECT_TRUE(same);
  ASSERT_EQ(files_.SameFile(Short(Path("NONE.TFL")), reading, &same), platform::kOk);
  EXPECT_FALSE(same);
  ASSERT_EQ(files_.Close(reading), platform::kOk);
  EXPECT_EQ(Slurp(Path("LIB.TFL")), "the library");
}

TEST_F(FilesTest, ASecondNameAtAMembersNameIsReplacedNotWrittenThrough) {
  Put(Path("ELSEWHERE.TXT"), "not ours to change");
  ASSERT_TRUE(
      CreateHardLinkW(Wide(Path("A.TXT")).c_str(), Wide(Path("ELSEWHERE.TXT")).c_str(), nullptr));
  WriteNew(Path("A.TXT"), "member");
  EXPECT_EQ(Slurp(Path("A.TXT")), "member");
  EXPECT_EQ(Slurp(Path("ELSEWHERE.TXT")), "not ours to change");
}

TEST_F(FilesTest, CreateEmptiesAPlainFileAndRefusesWhatIsNoFileOfOurs) {
  Put(Path("A.TXT"), "a longer old text");
  WriteNew(Path("A.TXT"), "short");
  EXPECT_EQ(Slurp(Path("A.TXT")), "short");
  Put(Path("RO.TXT"), "read-only");
  SetFileAttributesW(Wide(Path("RO.TXT")).c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(CreateDirectoryW(Wide(Path("SUB")).c_str(), nullptr));
  FileHandle h = platform::kNoHandle;
  EXPECT_EQ(files_.Create(Short(Path("RO.TXT")), &h), platform::kAccessDenied);
  EXPECT_EQ(files_.Create(Short(Path("SUB")), &h), platform::kAccessDenied);
  EXPECT_EQ(files_.Create(Short(Path("NONE\\A.TXT")), &h), platform::kPathNotFound);
  EXPECT_EQ(Slurp(Path("RO.TXT")), "read-only");
  EXPECT_EQ(files_.OpenHandleCount(), 0);
}

TEST_F(FilesTest, AReadOnlyFileAnswersAsOnDos) {
  Put(Path("RO.TFL"), "read-only");
  SetFileAttributesW(Wide(Path("RO.TFL")).c_str(), FILE_ATTRIBUTE_READONLY);
  FileHandle h = platform::kNoHandle;
  // Refused for writing even where the host would let an administrator.
  EXPECT_EQ(files_.Open(Short(Path("RO.TFL")), platform::Access::kReadWrite, &h),
            platform::kAccessDenied);
  ASSERT_EQ(files_.Open(Short(Path("RO.TFL")), platform::Access::kRead, &h), platform::kOk);
  char buf[16];
  uint16_t got = 0;
  EXPECT_EQ(files_.Write(h, "x", 1, &got), platform::kAccessDenied);
  ASSERT_EQ(files_.Read(h, buf, sizeof buf, &got), platform::kOk);
  EXPECT_EQ(std::string(buf, got), "read-only");
  files_.Close(h);
  EXPECT_EQ(files_.Delete(Short(Path("RO.TFL"))), platform::kAccessDenied);
  uint8_t attr = 0;
  ASSERT_EQ(files_.GetAttributes(Short(Path("RO.TFL")), &attr), platform::kOk);
  EXPECT_EQ(attr & platform::kAttrReadOnly, platform::kAttrReadOnly);
}

TEST_F(FilesTest, DevicesAreNeverFiles) {
  FileHandle h = platform::kNoHandle;
  EXPECT_EQ(files_.Open(Short("NUL"), platform::Access::kRead, &h), platform::kAccessDenied);
  EXPECT_EQ(files_.Open(Short(Path("CON.TXT")), platform::Access::kRead, &h),
            platform::kAccessDenied);
  EXPECT_EQ(files_.Create(Short(Path("NUL.TFL")), &h), platform::kAccessDenied);
  EXPECT_EQ(files_.CreateNew(Short(Path("AUX.$$$")), &h), platform::kFileExists);
  uint8_t attr = 0;
  ASSERT_EQ(files_.GetAttributes(Short(Path("NUL.TFL")), &attr), platform::kOk);
  EXPECT_EQ(attr, platform::kAttrSystem);
  // The name itself is kept in full, as DOS's TRUENAME keeps it.
  Str255 full;
  ASSERT_EQ(files_.FullPath(Short(Path("nul.tfl")), &full), platform::kOk);
  EXPECT_EQ(Text(full), support::Upper(Path("NUL.TFL")));
  EXPECT_EQ(files_.OpenHandleCount(), 0);
}

TEST_F(FilesTest, NamesAreListedWholeInDosCharactersAndInOrder) {
  Put(Path("longfilename.txt"), "1");
  Put(Path("caf\x82.txt"), "22");
  support::WriteFile(Wide(Path("")) + L"\u20acuro.txt", "333");
  Put(Path("B.TXT"), "4444");
  Put(Path("a.txt"), "55555");
  Put(Path(".hidden"), "6");
  SetFileAttributesW(Wide(Path(".hidden")).c_str(), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(CreateDirectoryW(Wide(Path("SUB")).c_str(), nullptr));
  const auto list = [&](uint8_t attr_mask) {
    std::vector<std::string> names;
    platform::FindEntry e;
    for (DosError err = files_.FindFirst(Short(Path("*.*")), attr_mask, &e); err == platform::kOk;
         err = files_.FindNext(&e)) {
      names.push_back(Text(e.name) + " " + std::to_string(e.size));
    }
    return names;
  };
  // The long name whole, never its 8.3 alias; € has no DOS form.
  EXPECT_EQ(list(0), (std::vector<std::string>{"<E2><82><AC>URO.TXT 3", "A.TXT 5", "B.TXT 4",
                                               "CAF\x82.TXT 2", "LONGFILENAME.TXT 1"}));
  EXPECT_EQ(list(platform::kAttrHidden | platform::kAttrDirectory).size(), 7u);
  platform::FindEntry e;
  EXPECT_EQ(files_.FindFirst(Short(Path("*.DOC")), 0, &e), platform::kNoMoreFiles);
  EXPECT_EQ(files_.FindFirst(Short(Path("NONE\\*.*")), 0, &e), platform::kPathNotFound);
}

TEST_F(FilesTest, NamesAreMadeInTheDosCharacterSet) {
  WriteNew(Path("CAF\x82.TXT"), "x");
  EXPECT_NE(GetFileAttributesW((Wide(Path("CAF")) + L"\u00c9.TXT").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW((Wide(Path("caf")) + L"\u00e9.txt").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesTest, DirectoriesAsOnDos) {
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_EQ(files_.MakeDir(Short(Path("sub"))), platform::kOk);
  EXPECT_EQ(files_.MakeDir(Short(Path("SUB"))), platform::kAccessDenied);
  EXPECT_EQ(files_.MakeDir(Short(Path("NONE\\SUB"))), platform::kPathNotFound);
  ASSERT_EQ(files_.ChangeDir(Short(Path("sub"))), platform::kOk);
  Str255 cwd;
  ASSERT_EQ(files_.GetCurrentDir(&cwd), platform::kOk);
  const std::string upper = support::Upper(Path("SUB"));
  EXPECT_EQ(Text(cwd), upper);
  EXPECT_EQ(files_.ChangeDir(Short("NONE")), platform::kPathNotFound);
  char missing = 0;
  for (char d = 'Y'; d > 'D' && missing == 0; --d) {
    const wchar_t root[4] = {static_cast<wchar_t>(d), L':', L'\\', 0};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) missing = d;
  }
  ASSERT_NE(missing, 0);
  EXPECT_EQ(files_.ChangeDir(Short(std::string(1, missing) + ":\\")), platform::kInvalidDrive);
  Str255 full;
  EXPECT_EQ(files_.FullPath(Short(std::string(1, missing) + ":LIB.TFL"), &full),
            platform::kInvalidDrive);
  // A relative path is the current directory's, dots resolved.
  ASSERT_EQ(files_.FullPath(Short("..\\SUB\\.\\LIB.TFL"), &full), platform::kOk);
  EXPECT_EQ(Text(full), upper + "\\LIB.TFL");
  uint8_t attr = 0;
  EXPECT_EQ(files_.GetAttributes(Short("NONE.TXT"), &attr), platform::kFileNotFound);
  EXPECT_EQ(files_.GetAttributes(Short("NONE\\A.TXT"), &attr), platform::kPathNotFound);
  SetCurrentDirectoryW(saved);
}

// The host's links to folders, made by the script that runs these tests:
// DIRLINK to DIRLINK3 lead to TARGET, which holds KEEP.TXT. A Windows host
// replaces a link at a member's name and removes a link itself; Wine opens
// what a link leads to even when asked for the link, so there the backend
// refuses instead. Either way nothing is written through a link, and what
// it leads to stays as it was.
std::string Links() {
  const char* links = getenv("MORVANE_LINKS");
  return links != nullptr ? links : "";
}

TEST_F(FilesTest, ALinkAtAMembersNameIsNeverWrittenThrough) {
  if (Links().empty()) GTEST_SKIP() << "MORVANE_LINKS names no folder of links";
  const std::string link = Links() + "\\DIRLINK";
  FileHandle h = platform::kNoHandle;
  const DosError err = files_.Create(Short(link), &h);
  if (err == platform::kOk) {
    uint16_t n = 0;
    ASSERT_EQ(files_.Write(h, "member", 6, &n), platform::kOk);
    files_.Close(h);
    EXPECT_EQ(Slurp(link), "member");
  } else {
    EXPECT_EQ(err, platform::kAccessDenied);
  }
  EXPECT_EQ(Slurp(Links() + "\\TARGET\\KEEP.TXT"), "kept");
  EXPECT_EQ(files_.Delete(Short(Links() + "\\DIRLINK2")) == platform::kOk,
            !Exists(Links() + "\\DIRLINK2"));
  EXPECT_EQ(Slurp(Links() + "\\TARGET\\KEEP.TXT"), "kept");
}

TEST_F(FilesTest, ALinkIsWhatItLeadsToAndItsTrueNameIsWhereItLeads) {
  if (Links().empty()) GTEST_SKIP() << "MORVANE_LINKS names no folder of links";
  uint8_t attr = 0;
  ASSERT_EQ(files_.GetAttributes(Short(Links() + "\\DIRLINK3"), &attr), platform::kOk);
  EXPECT_EQ(attr & platform::kAttrDirectory, platform::kAttrDirectory);
  Str255 full;
  ASSERT_EQ(files_.FullPath(Short(Links() + "\\DIRLINK3\\LIB.TFL"), &full), platform::kOk);
  EXPECT_EQ(Text(full), support::Upper(Links() + "\\TARGET\\LIB.TFL"));
  // The folder a link leads to is listed as a folder, never as a file.
  platform::FindEntry e;
  EXPECT_EQ(files_.FindFirst(Short(Links() + "\\DIRLINK3"), 0, &e), platform::kNoMoreFiles);
  ASSERT_EQ(files_.FindFirst(Short(Links() + "\\DIRLINK3"), platform::kAttrDirectory, &e),
            platform::kOk);
  EXPECT_EQ(Text(e.name), "DIRLINK3");
  EXPECT_EQ(e.attr & platform::kAttrDirectory, platform::kAttrDirectory);
}

}  // namespace
}  // namespace win
