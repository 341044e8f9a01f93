/*
 * Runs IsDirectory, MakePath and HoldsFiles on a fake platform whose drives C: and D: are
 * temporary host folders. Tests prepare entries through the host's file system, call the functions
 * with DOS paths, then check both sides: the host tree for what was made, and the platform's
 * current directory for where the walk left each drive. Current directories are state shared by
 * the steps of a test, so a step that moves one has to go back before the next relies on it.
 */
#include "tool/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "doubles/fake_platform.h"
#include "doubles/in_process.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/short_text.h"
#include "tool/program.h"

namespace {

using support::Short;
using support::Text;

// Two drives over temporary folders: C: with C:\WORK current, and D:.
class FoldersTest : public ::testing::Test {
 protected:
  // WORK is made on the host before the platform is built, because C: starts with it as its
  // current directory.
  void SetUp() override {
    support::MakeDirs(c_.Sub("WORK"));
    fake_ = std::make_unique<doubles::FakePlatform>(
        std::vector<hostview::Drive>{{'C', c_.path(), {"WORK"}}, {'D', d_.path(), {}}});
    scope_.emplace(fake_.get());
    // The walk leaves what failed pending in the program's record.
    ResetProgram();
  }
  // The scope ends while the platform it refers to still exists.
  void TearDown() override { scope_.reset(); }

  // Every entry below both drives, as "C/WORK/A" and so on.
  std::set<std::string> Tree() const {
    // The drive letter in front keeps equal names on C: and D: apart. The set holds names alone,
    // so a changed file content does not show in it.
    std::set<std::string> names;
    for (const auto& [letter, root] : {std::pair{"C", c_.path()}, std::pair{"D", d_.path()}}) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        names.insert(std::string(letter) + "/" +
                     std::filesystem::relative(e.path(), root).string());
      }
    }
    return names;
  }

  std::string CurrentDir() {
    Str255 cwd;
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value and do not compile
    // in a function that returns a string.
    EXPECT_EQ(fake_->GetCurrentDir(&cwd), platform::kOk);
    return Text(cwd);
  }

  // The current directory of `drive`; makes that drive current.
  std::string CurrentDirOf(char drive) {
    // "D:." names the directory D: already stands in, so this switches drives without moving D:.
    // The switch stays in force after the call.
    EXPECT_EQ(fake_->ChangeDir(Short(std::string(1, drive) + ":.")), platform::kOk);
    return CurrentDir();
  }

  // Members are destroyed in reverse order: the scope goes first, then the platform, then the
  // folders its drives lie on.
  support::Scratch c_, d_;
  std::unique_ptr<doubles::FakePlatform> fake_;
  std::optional<doubles::PlatformScope> scope_;
};

TEST_F(FoldersTest, IsDirectoryAsksForTheNameFollowedByDot) {
  support::MakeDirs(c_.Sub("WORK/TEXTS"));
  support::MakeDirs(d_.Sub("DATA"));
  support::WriteFile(c_.Sub("WORK/NOTE.TXT"), "x");
  const struct {
    const char* path;
    bool dir;
  } cases[] = {
      {"C:\\WORK\\TEXTS", true},
      {"C:\\WORK\\TEXTS\\", true},
      {"C:\\WORK\\TEXTS\\\\\\", true},
      {"C:\\WORK\\TEXTS/", true},
      {"TEXTS", true},  // relative to C:\WORK
      {"TEXTS\\", true},
      {"D:\\DATA", true},
      {"C:\\WORK\\NOTE.TXT", false},
      {"C:\\WORK\\NOTE.TXT\\", false},
      {"NOTE.TXT", false},
      {"C:\\WORK\\MISSING", false},
      {"MISSING", false},
      {"Q:\\", false},  // no such drive
      {"Q:\\WORK", false},
      // Roots: C: and C:\ name the root, not the current directory.
      {"C:", true},
      {"C:\\", true},
      {"D:", true},
      {"", true},  // the root of the current drive
      {"\\", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDirectory(Short(c.path)), c.dir) << c.path;
  // The questions about D: and the absent Q: must not have moved the current drive or directory
  // either.
  EXPECT_EQ(CurrentDir(), "C:\\WORK");
}

TEST_F(FoldersTest, MakePathOnExistingLevelsMakesNothingAndRestores) {
  support::MakeDirs(c_.Sub("WORK/TEXTS/OLD"));
  support::MakeDirs(d_.Sub("A"));
  const auto before = Tree();
  // Some rows name only a root and so hold no level to make; the others name levels that all
  // exist. One snapshot serves every row, since none may change the tree.
  for (const char* path : {"C:\\WORK\\TEXTS\\OLD", "TEXTS\\OLD\\", "C:\\", "", "\\", "C:", "D:\\",
                           "D:\\A", "\\WORK"}) {
    MakePath(Short(path), true);
    EXPECT_EQ(Tree(), before) << path;
    EXPECT_EQ(CurrentDir(), "C:\\WORK") << path;
  }
}

TEST_F(FoldersTest, MakePathMakesMissingLevelsFromTheTop) {
  const struct {
    const char* path;
    std::set<std::string> made;
  } cases[] = {
      {"TEXTS\\NEW", {"C/WORK/TEXTS", "C/WORK/TEXTS/NEW"}},
      {"\\ARC", {"C/ARC"}},
      {"C:\\X\\Y\\Z\\", {"C/X", "C/X/Y", "C/X/Y/Z"}},
      {"C:\\WORK\\P\\\\Q", {"C/WORK/P", "C/WORK/P/Q"}},
  };
  for (const auto& c : cases) {
    // Taken anew for each row, so that directories made by earlier rows do not count as made by
    // this one.
    const auto before = Tree();
    MakePath(Short(c.path), true);
    auto made = Tree();
    for (const auto& n : before) made.erase(n);
    EXPECT_EQ(made, c.made) << c.path;
    EXPECT_TRUE(IsDirectory(Short(c.path))) << c.path;
    EXPECT_EQ(CurrentDir(), "C:\\WORK") << c.path;
  }
}

TEST_F(FoldersTest, MakePathRelativeToTheRoot) {
  ASSERT_EQ(fake_->ChangeDir(Short("C:\\")), platform::kOk);
  MakePath(Short("TEXTS"), true);
  EXPECT_TRUE(support::Exists(c_.Sub("TEXTS")));
  EXPECT_FALSE(support::Exists(c_.Sub("WORK/TEXTS")));
  EXPECT_EQ(CurrentDir(), "C:\\");
}

TEST_F(FoldersTest, MakePathStopsAtALevelThatIsAFile) {
  support::WriteFile(c_.Sub("WORK/F.TXT"), "keep");
  const auto before = Tree();
  MakePath(Short("C:\\WORK\\F.TXT\\SUB\\DEEP"), true);
  EXPECT_EQ(Tree(), before);
  // Tree compares names only, so the file's content is checked on its own.
  EXPECT_EQ(support::ReadFile(c_.Sub("WORK/F.TXT")), "keep");
  EXPECT_FALSE(IsDirectory(Short("C:\\WORK\\F.TXT\\SUB\\DEEP")));
  EXPECT_EQ(CurrentDir(), "C:\\WORK");
}

TEST_F(FoldersTest, MakePathOnAnotherDrive) {
  // Restored: C: is current again with C:\WORK; D: stays at the deepest level.
  MakePath(Short("D:\\A\\B"), true);
  EXPECT_TRUE(support::Exists(d_.Sub("A/B")));
  EXPECT_EQ(CurrentDir(), "C:\\WORK");
  // This leaves D: current, which is why the next step first returns to C:\WORK.
  EXPECT_EQ(CurrentDirOf('D'), "D:\\A\\B");

  // A level that cannot be made leaves D: at the last level entered.
  ASSERT_EQ(fake_->ChangeDir(Short("C:\\WORK")), platform::kOk);
  support::WriteFile(d_.Sub("F"), "");
  MakePath(Short("D:\\F\\X"), true);
  EXPECT_FALSE(support::Exists(d_.Sub("F/X")));
  EXPECT_EQ(CurrentDir(), "C:\\WORK");
  EXPECT_EQ(CurrentDirOf('D'), "D:\\");

  // Not restored: the path's drive is current, at the deepest level.
  ASSERT_EQ(fake_->ChangeDir(Short("C:\\WORK")), platform::kOk);
  MakePath(Short("D:\\N\\M"), false);
  EXPECT_EQ(CurrentDir(), "D:\\N\\M");
  EXPECT_EQ(CurrentDirOf('C'), "C:\\WORK");
}

TEST_F(FoldersTest, MakePathOnAMissingDriveMakesNothing) {
  const auto before = Tree();
  // An absent drive with a path from its root, the same drive with a relative path, and a drive
  // character that is no letter.
  for (const char* path : {"Q:\\A\\B", "Q:A\\B", "1:\\A"}) {
    MakePath(Short(path), true);
    EXPECT_EQ(Tree(), before) << path;
    EXPECT_EQ(CurrentDir(), "C:\\WORK") << path;
  }
}

// Levels(2) gives C:\L0\L1, so the deepest of n levels is L(n-1).
std::string Levels(int n) {
  std::string p = "C:";
  for (int i = 0; i < n; ++i) p += "\\L" + std::to_string(i);
  return p;
}

TEST_F(FoldersTest, MakePathMakesNoMoreLevelsThanItsTableHolds) {
  // 19 levels and the trailing backslash fill the 20 entries exactly.
  MakePath(Short(Levels(19)), true);
  EXPECT_TRUE(IsDirectory(Short(Levels(19))));
  EXPECT_EQ(CurrentDir(), "C:\\WORK");

  // The host path of L18, the 19th and deepest level made above; L19 below it would be the 20th.
  std::string host = c_.path();
  for (int i = 0; i < 19; ++i) host += "/L" + std::to_string(i);
  for (const int n : {20, 30}) {
    MakePath(Short(Levels(n)), true);
    // For 30 levels this would be false even if L19 had been made, hence the look at the host as
    // well. Levels(30) has only 112 characters, so the number of levels is the limit met here, not
    // the length.
    EXPECT_FALSE(IsDirectory(Short(Levels(n)))) << n;
    EXPECT_FALSE(support::Exists(host + "/L19")) << n;
    EXPECT_EQ(CurrentDir(), "C:\\WORK") << n;
  }
}

TEST_F(FoldersTest, MakePathKeepsACutOffNameFromBeingMade) {
  // Expanded behind C:\WORK, this path passes 255 characters: the cut-off
  // name at the end must not appear under any spelling.
  std::string rel =
      std::string(100, 'A') + "\\" + std::string(100, 'B') + "\\" + std::string(60, 'C');
  MakePath(Short(rel), true);
  EXPECT_TRUE(support::Exists(c_.Sub("WORK/" + std::string(100, 'A'))));
  EXPECT_TRUE(
      support::Exists(c_.Sub("WORK/" + std::string(100, 'A') + "/" + std::string(100, 'B'))));
  const std::string b_dir = c_.Sub("WORK/" + std::string(100, 'A') + "/" + std::string(100, 'B'));
  // Asking for an empty directory catches a shortened run of C's of whatever length, which a test
  // for one name would miss.
  EXPECT_TRUE(std::filesystem::is_empty(b_dir));
  EXPECT_EQ(CurrentDir(), "C:\\WORK");
}

TEST_F(FoldersTest, MakePathTakesDriveRelativeNamesFromThatDrivesDirectory) {
  // A directory named like the first letter must not redirect the walk.
  support::MakeDirs(c_.Sub("WORK/N"));
  MakePath(Short("C:NEW\\SUB"), true);
  EXPECT_TRUE(support::Exists(c_.Sub("WORK/NEW/SUB")));
  // Had the walk entered N, its levels would have turned up in here.
  EXPECT_TRUE(std::filesystem::is_empty(c_.Sub("WORK/N")));
  EXPECT_EQ(CurrentDir(), "C:\\WORK");

  // From another drive: C:'s own current directory counts, D: stays current,
  // and C: keeps its directory so that C:LATER still names what was made.
  ASSERT_EQ(fake_->ChangeDir(Short("D:\\")), platform::kOk);
  const auto d_before = Tree();
  MakePath(Short("C:LATER"), true);
  EXPECT_TRUE(support::Exists(c_.Sub("WORK/LATER")));
  EXPECT_EQ(CurrentDir(), "D:\\");
  EXPECT_EQ(CurrentDirOf('C'), "C:\\WORK");
  // The difference covers both drives, so a LATER made on D: by mistake would show too.
  auto made = Tree();
  for (const auto& n : d_before) made.erase(n);
  EXPECT_EQ(made, std::set<std::string>{"C/WORK/LATER"});
  ASSERT_EQ(fake_->ChangeDir(Short("D:\\")), platform::kOk);
  // Asked with D: current again, since CurrentDirOf left C: current: the name must resolve through
  // C:'s own directory.
  EXPECT_TRUE(IsDirectory(Short("C:LATER")));
}

TEST_F(FoldersTest, SlashSeparatesLevelsOnlyWhereThePlatformSaysSo) {
  fake_->slash_separates = true;
  MakePath(Short("OUT/NEW/TEXTS"), true);
  EXPECT_TRUE(support::Exists(c_.Sub("WORK/OUT/NEW/TEXTS")));
  EXPECT_TRUE(IsDirectory(Short("OUT/NEW/TEXTS/")));

  fake_->slash_separates = false;
  const auto before = Tree();
  // A new first name is needed: OUT/NEW/TEXTS exists by now, so repeating it would leave the tree
  // unchanged under either setting.
  MakePath(Short("DOS/NEW/TEXTS"), true);
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(CurrentDir(), "C:\\WORK");
}

TEST_F(FoldersTest, HoldsFilesFindsOnlyOrdinaryFiles) {
  support::MakeDirs(c_.Sub("SUBS/ONE"));
  support::MakeDirs(c_.Sub("HIDDEN"));
  support::WriteFile(c_.Sub("HIDDEN/.SECRET"), "x");
  support::MakeDirs(c_.Sub("SYSTEM"));
  // The pipe is the folder's only entry. Were it not made, the folder would be empty and the
  // expected false would prove nothing.
  ASSERT_EQ(mkfifo(c_.Sub("SYSTEM/PIPE").c_str(), 0644), 0);
  support::MakeDirs(c_.Sub("RO"));
  support::WriteFile(c_.Sub("RO/LOCKED.TXT"), "x");
  // Read-only does not disqualify a file: this one must be found.
  ASSERT_EQ(chmod(c_.Sub("RO/LOCKED.TXT").c_str(), 0444), 0);
  support::MakeDirs(c_.Sub("EMPTY"));
  // A file of no bytes still counts as a file. It is also the one entry on D:, so the *.DOC row
  // shows that the mask is applied.
  support::WriteFile(d_.Sub("A.TXT"), "");
  const struct {
    const char* mask;
    bool found;
  } cases[] = {
      {"C:\\SUBS\\*.*", false}, {"C:\\HIDDEN\\*.*", false}, {"C:\\SYSTEM\\*.*", false},
      {"C:\\RO\\*.*", true},    {"C:\\EMPTY\\*.*", false},  {"C:\\MISSING\\*.*", false},
      {"Q:\\*.*", false},       {"D:\\*.*", true},          {"D:\\*.DOC", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsFiles(Short(c.mask)), c.found) << c.mask;
}

}  // namespace
