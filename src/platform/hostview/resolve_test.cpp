// The host view's resolve part: DOS paths resolved component by component,
// each drive's current directory, and the directory calls.
#include "platform/hostview/host_view_test.h"

namespace hostview {
namespace {

TEST_F(HostViewTest, ResolvesPathsComponentByComponent) {
  fs::create_directories(c_.Sub("Work/Sub"));
  fs::create_directories(c_.Sub("Docs"));
  WriteFile(c_.Sub("Work/abc.txt"), "1");
  WriteFile(c_.Sub("Work/ABC.TXT"), "2");
  WriteFile(c_.Sub("Work/Abc.txt"), "3");
  ASSERT_EQ(dos_.ChangeDir(Short("\\WORK")), 0);

  const struct {
    const char* dos;
    std::string host;
  } kCases[] = {
      // Three names that differ only in case: none is taken, whatever the
      // spelling, rather than a guess.
      {"abc.txt", ""},
      {"ABC.TXT", ""},
      {"aBc.TxT", ""},
      {"\\work\\sub\\..\\aBc.TxT", ""},
      {"new.Txt", c_.Sub("Work/NEW.TXT")},  // nothing matches: upper case, as on DOS
      {"\\docs", c_.Sub("Docs")},
      {"/DOCS/../work\\sub", c_.Sub("Work/Sub")},
      {"..\\..\\..\\docs", c_.Sub("Docs")},  // never above the root
      {"C:.\\SUB\\.\\", c_.Sub("Work/Sub")},
      {"c:", c_.Sub("Work")},
      {"C:\\", c_.path()},
      {"sub\\missing\\..\\x", c_.Sub("Work/Sub/X")},
      {"missing\\abc.txt", c_.Sub("Work/MISSING/ABC.TXT")},
      {"D:FILE", d_.Sub("FILE")},
      {"d:\\a/b\\\\c", d_.Sub("A/B/C")},
      {"Q:\\X", ""},  // not in the drive table
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(dos_.HostPath(Short(c.dos)), c.host) << c.dos;
  }
  // Twins on the way to the current directory: the one the current
  // directory lies in, as the host spelled it.
  fs::create_directories(c_.Sub("WORK"));
  fs::create_directories(c_.Sub("docs"));
  dos_.ForgetListings();
  EXPECT_EQ(dos_.HostPath(Short("\\work\\sub")), c_.Sub("Work/Sub"));
  EXPECT_EQ(dos_.HostPath(Short("sub")), c_.Sub("Work/Sub"));
  EXPECT_EQ(dos_.HostPath(Short("\\docs")), "");  // not on the way: a guess
  // A DOS path ends at a NUL: what follows it never reaches the host.
  static const char kNul[] = "sub\0\\..\\..\\evil";
  EXPECT_EQ(dos_.HostPath(Short(std::string(kNul, sizeof kNul - 1))), c_.Sub("Work/Sub"));
}

TEST_F(HostViewTest, FullPathIsUpperCaseFromTheRoot) {
  fs::create_directories(c_.Sub("work"));
  ASSERT_EQ(dos_.ChangeDir(Short("WORK")), 0);
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"lib", "C:\\WORK\\LIB"}, {"sub.dir\\Lib.tfl", "C:\\WORK\\SUB.DIR\\LIB.TFL"},
      {"\\", "C:\\"},           {"", "C:\\WORK"},
      {"..\\..\\a", "C:\\A"},   {"c:/work//sub/", "C:\\WORK\\SUB"},
      {"D:x", "D:\\X"},         {"d:\\\xe9t\xe9", "D:\\\xe9T\xe9"},  // only a to z fold
  };
  for (const auto& c : kCases) {
    Str255 full;
    EXPECT_EQ(dos_.FullPath(Short(c.in), &full), 0) << c.in;
    EXPECT_EQ(Text(full), c.out) << c.in;
  }
  Str255 full;
  EXPECT_EQ(dos_.FullPath(Short("Q:X"), &full), platform::kInvalidDrive);

  // A path that does not fit is refused rather than cut to another one.
  HostView deep({{'C', c_.path(), {std::string(120, 'a'), std::string(120, 'b')}}});
  EXPECT_EQ(deep.FullPath(Short("x"), &full), 0);
  EXPECT_EQ(Text(full).size(), 3u + 120 + 1 + 120 + 2);
  EXPECT_EQ(deep.FullPath(Short("xyzxyzxyzxyz"), &full), platform::kPathNotFound);
  EXPECT_EQ(deep.GetCurrentDir(&full), 0);
  HostView deeper({{'C', c_.path(), {std::string(200, 'a'), std::string(60, 'b')}}});
  EXPECT_EQ(deeper.GetCurrentDir(&full), platform::kPathNotFound);
}

TEST_F(HostViewTest, EachDriveKeepsItsCurrentDirectory) {
  fs::create_directories(c_.Sub("work/deep"));
  fs::create_directories(d_.Sub("dd"));
  WriteFile(c_.Sub("file"), "");
  fs::create_directory_symlink(c_.Sub("work"), c_.Sub("linked"));
  const std::string process_cwd = fs::current_path();
  Str255 cur;

  ASSERT_EQ(dos_.GetCurrentDir(&cur), 0);
  EXPECT_EQ(Text(cur), "C:\\");
  EXPECT_EQ(dos_.ChangeDir(Short("work\\DEEP")), 0);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "C:\\WORK\\DEEP");
  EXPECT_EQ(dos_.ChangeDir(Short("..")), 0);

  // A drive letter makes that drive current, even when the change fails.
  EXPECT_EQ(dos_.ChangeDir(Short("D:\\DD")), 0);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "D:\\DD");
  EXPECT_EQ(dos_.ChangeDir(Short("C:\\NOTHING")), platform::kPathNotFound);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "C:\\WORK");
  EXPECT_EQ(dos_.ChangeDir(Short("D:MISSING")), platform::kPathNotFound);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "D:\\DD");
  EXPECT_EQ(dos_.ChangeDir(Short("Q:\\")), platform::kInvalidDrive);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "D:\\DD");

  // A file is no directory; a link to one is.
  EXPECT_EQ(dos_.ChangeDir(Short("C:\\FILE")), platform::kPathNotFound);
  EXPECT_EQ(dos_.ChangeDir(Short("C:\\LINKED\\DEEP")), 0);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "C:\\LINKED\\DEEP");
  EXPECT_EQ(dos_.HostPath(Short("D:x")), d_.Sub("dd/X"));
  EXPECT_EQ(std::string(fs::current_path()), process_cwd);
}

TEST_F(HostViewTest, HostDrivesStartInTheWorkingDirectory) {
  const std::vector<Drive> drives = HostView::HostDrives();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].host_root, "/");
  HostView host(drives);
  EXPECT_EQ(host.HostPath(Short("")), std::string(fs::current_path()));
}

TEST_F(HostViewTest, MakeDirMakesOneLevel) {
  EXPECT_EQ(dos_.MakeDir(Short("New")), 0);
  EXPECT_TRUE(fs::is_directory(c_.Sub("NEW")));
  EXPECT_EQ(dos_.MakeDir(Short("new")), platform::kAccessDenied);  // taken, in any case
  fs::create_directory(c_.Sub("Old"));
  dos_.ForgetListings();
  EXPECT_EQ(dos_.MakeDir(Short("old\\Inner")), 0);
  EXPECT_TRUE(fs::is_directory(c_.Sub("Old/INNER")));
  EXPECT_EQ(dos_.MakeDir(Short("A\\B")), platform::kPathNotFound);
  EXPECT_EQ(dos_.MakeDir(Short("C:\\")), platform::kAccessDenied);
  EXPECT_EQ(dos_.MakeDir(Short("Q:\\X")), platform::kPathNotFound);
  EXPECT_FALSE(Exists(c_.Sub("A")));
}

// RemoveDir takes an empty folder only: never one that holds anything, a
// file, or a link to a folder (nor what it leads to). A held file moves
// into place from a folder of its own beside it.
TEST_F(HostViewTest, RemoveDirTakesAnEmptyFolderOnlyAndReplaceMovesAcrossFolders) {
  fs::create_directory(c_.Sub("empty"));
  WriteFile(c_.Sub("full/KEEP.TXT"), "kept");
  WriteFile(c_.Sub("file"), "a file");
  fs::create_directory(d_.Sub("far"));
  fs::create_directory_symlink(d_.Sub("far"), c_.Sub("link"));
  EXPECT_EQ(dos_.RemoveDir(Short("FULL")), platform::kAccessDenied);
  EXPECT_NE(dos_.RemoveDir(Short("FILE")), platform::kOk);
  EXPECT_NE(dos_.RemoveDir(Short("LINK")), platform::kOk);
  EXPECT_NE(dos_.RemoveDir(Short("MISSING")), platform::kOk);
  EXPECT_EQ(dos_.RemoveDir(Short("EMPTY")), platform::kOk);
  EXPECT_FALSE(Exists(c_.Sub("empty")));
  EXPECT_EQ(ReadFile(c_.Sub("full/KEEP.TXT")), "kept");
  EXPECT_EQ(ReadFile(c_.Sub("file")), "a file");
  EXPECT_TRUE(fs::is_directory(d_.Sub("far")));
  EXPECT_TRUE(fs::is_symlink(c_.Sub("link")));

  ASSERT_EQ(dos_.MakeDir(Short("SIDE.$$$")), platform::kOk);
  FileHandle h;
  ASSERT_EQ(dos_.CreateNew(Short("SIDE.$$$\\LIB.TFL"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  ASSERT_EQ(dos_.Replace(Short("SIDE.$$$\\LIB.TFL"), Short("LIB.TFL")), 0);
  EXPECT_TRUE(Exists(c_.Sub("LIB.TFL")));
  EXPECT_EQ(dos_.RemoveDir(Short("SIDE.$$$")), platform::kOk);
  // A folder another process removed and made again is found afresh.
  ASSERT_EQ(dos_.MakeDir(Short("SIDE.$$$")), platform::kOk);
  ASSERT_EQ(dos_.CreateNew(Short("SIDE.$$$\\A.TMP"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  ASSERT_EQ(dos_.Delete(Short("SIDE.$$$\\A.TMP")), 0);
  fs::remove(c_.Sub("SIDE.$$$"));
  EXPECT_EQ(dos_.CreateNew(Short("SIDE.$$$\\B.TMP"), &h), platform::kPathNotFound);
  fs::create_directory(c_.Sub("SIDE.$$$"));
  ASSERT_EQ(dos_.CreateNew(Short("SIDE.$$$\\B.TMP"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_TRUE(Exists(c_.Sub("SIDE.$$$/B.TMP")));
}

// Out of file handles, a directory on the way cannot be listed. The walk must
// then fail: taking the name as spelled would make a second directory SUB
// beside sub (or TMP beside tmp at the host's root).
TEST(HostViewNoHandles, AnUnlistableDirectoryFailsTheWalkAndMakesNothing) {
  support::Scratch c;
  fs::create_directory(c.Sub("sub"));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HostView dos({{'C', c.path(), {}}});
    const int lowest_free = dup(0);
    close(lowest_free);
    const rlimit none{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    setrlimit(RLIMIT_NOFILE, &none);
    const DosError made = dos.MakeDir(Short("C:\\SUB"));
    FileHandle h = -1;
    const DosError created = dos.Create(Short("C:\\SUB\\NEW.TXT"), &h);
    _exit(made == platform::kTooManyOpenFiles && created == platform::kTooManyOpenFiles ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(Exists(c.Sub("SUB")));
  EXPECT_FALSE(Exists(c.Sub("sub/NEW.TXT")));
}

}  // namespace
}  // namespace hostview
