// The host view's links part: Create never writes through a link, Replace
// never moves one, SameFile knows a file by every name.
#include "platform/hostview/host_view_test.h"

namespace hostview {
namespace {

// What stands at a name that is created over: a link of any kind goes and
// a new file takes its place, so nothing it led to changes; a directory or
// a FIFO is refused without being opened (nothing blocks); a plain file is
// emptied in place; a file this view is reading is never emptied nor
// unlinked, under any of its names, and the refusal says so.
TEST_F(HostViewTest, CreateNeverWritesThroughALink) {
  fs::create_directory(d_.Sub("away"));
  WriteFile(d_.Sub("away/victim"), "victim");
  WriteFile(c_.Sub("reading"), "being read");
  FileHandle reader;
  ASSERT_EQ(dos_.Open(Short("READING"), Access::kRead, &reader), 0);
  const struct {
    const char* name;
    std::function<void(const std::string& at)> make;
    DosError err;
  } kCases[] = {
      {"symbolic link to a file",
       [&](const std::string& at) { fs::create_symlink(d_.Sub("away/victim"), at); }, 0},
      {"hard link to a file",
       [&](const std::string& at) {
         ASSERT_EQ(link(d_.Sub("away/victim").c_str(), at.c_str()), 0);
       },
       0},
      {"symbolic link to a directory",
       [&](const std::string& at) { fs::create_directory_symlink(d_.Sub("away"), at); }, 0},
      {"dangling link", [&](const std::string& at) { fs::create_symlink(d_.Sub("away/made"), at); },
       0},
      {"plain file", [&](const std::string& at) { WriteFile(at, "old text"); }, 0},
      {"directory", [&](const std::string& at) { fs::create_directory(at); },
       platform::kAccessDenied},
      {"fifo", [&](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
       platform::kAccessDenied},
      // Neither emptied nor unlinked: a name of a file this run reads.
      {"second name of the file being read",
       [&](const std::string& at) { ASSERT_EQ(link(c_.Sub("reading").c_str(), at.c_str()), 0); },
       platform::kSharingViolation},
      {"link to the file being read",
       [&](const std::string& at) { fs::create_symlink(c_.Sub("reading"), at); },
       platform::kSharingViolation},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Known to the listing, and not yet: both ways to meet it.
    for (const bool listed : {true, false}) {
      const std::string at = c_.Sub("AT");
      fs::remove_all(at);
      dos_.ForgetListings();
      if (listed) c.make(at);
      FileHandle h = 123;
      ASSERT_TRUE(listed || dos_.Open(Short("AT"), Access::kRead, &h) != 0);
      if (!listed) c.make(at);
      const DosError err = dos_.Create(Short("AT"), &h);
      EXPECT_EQ(err, c.err) << (listed ? "listed" : "not listed");
      if (err == 0) {
        uint16_t n = 0;
        ASSERT_EQ(dos_.Write(h, "new", 3, &n), 0);
        ASSERT_EQ(dos_.Close(h), 0);
        struct stat st;
        ASSERT_EQ(lstat(at.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(ReadFile(at), "new");
      } else {
        EXPECT_EQ(h, platform::kNoHandle);
      }
      EXPECT_EQ(ReadFile(d_.Sub("away/victim")), "victim");
      EXPECT_FALSE(Exists(d_.Sub("away/made")));
      EXPECT_EQ(ReadFile(c_.Sub("reading")), "being read");
    }
  }
  // The file being read itself, under another name that is its only one.
  fs::remove_all(c_.Sub("AT"));
  fs::rename(c_.Sub("reading"), c_.Sub("AT"));
  FileHandle h = 123;
  EXPECT_EQ(dos_.Create(Short("AT"), &h), platform::kSharingViolation);
  EXPECT_EQ(ReadFile(c_.Sub("AT")), "being read");
  EXPECT_EQ(dos_.Close(reader), 0);
  EXPECT_EQ(dos_.OpenHandleCount(), 0);
}

// A path is the open file when it leads to the same host file: by its own
// name in any case, a symbolic link, a second name, a linked directory.
TEST_F(HostViewTest, SameFileKnowsTheFileByEveryName) {
  WriteFile(c_.Sub("lib.tfl"), "library");
  WriteFile(c_.Sub("other"), "other");
  fs::create_symlink(c_.Sub("lib.tfl"), c_.Sub("soft"));
  ASSERT_EQ(link(c_.Sub("lib.tfl").c_str(), c_.Sub("hard").c_str()), 0);
  fs::create_directory_symlink(c_.path(), c_.Sub("here"));
  FileHandle lib;
  ASSERT_EQ(dos_.Open(Short("LIB.TFL"), Access::kRead, &lib), 0);
  const struct {
    const char* path;
    bool same;
  } kCases[] = {
      {"LIB.TFL", true}, {"lib.tfl", true},         {"SOFT", true},
      {"HARD", true},    {"HERE\\LIB.TFL", true},   {"OTHER", false},
      {"NONE", false},   {"NODIR\\LIB.TFL", false}, {"C:\\", false},
  };
  for (const auto& c : kCases) {
    bool same = !c.same;
    EXPECT_EQ(dos_.SameFile(Short(c.path), lib, &same), 0) << c.path;
    EXPECT_EQ(same, c.same) << c.path;
  }
  bool same = false;
  EXPECT_EQ(dos_.SameFile(Short("LIB.TFL"), 99, &same), platform::kInvalidHandle);
  // The file a search returns is known at once, links followed.
  FindEntry e;
  ASSERT_EQ(dos_.FindFirst(Short("SOFT"), 0, &e), 0);
  EXPECT_EQ(dos_.SameFile(Short("SOFT"), lib, &same), 0);
  EXPECT_TRUE(same);
  EXPECT_EQ(dos_.Close(lib), 0);
}

TEST_F(HostViewTest, ReplacePutsOneFileInThePlaceOfAnother) {
  WriteFile(c_.Sub("Lib.tfl"), "old");
  WriteFile(c_.Sub("lib.tmp"), "new");
  EXPECT_EQ(dos_.Replace(Short("LIB.TMP"), Short("LIB.TFL")), 0);
  EXPECT_EQ(ReadFile(c_.Sub("Lib.tfl")), "new");
  EXPECT_FALSE(Exists(c_.Sub("lib.tmp")));
  EXPECT_FALSE(Exists(c_.Sub("LIB.TFL")));
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"LIB.TFL"}));

  WriteFile(c_.Sub("a.tmp"), "a");
  EXPECT_EQ(dos_.Replace(Short("A.TMP"), Short("Fresh.Tfl")), 0);
  EXPECT_EQ(ReadFile(c_.Sub("FRESH.TFL")), "a");

  WriteFile(c_.Sub("b.tmp"), "b");
  chmod(c_.Sub("Lib.tfl").c_str(), 0444);
  EXPECT_EQ(dos_.Replace(Short("B.TMP"), Short("LIB.TFL")), platform::kAccessDenied);
  EXPECT_EQ(ReadFile(c_.Sub("Lib.tfl")), "new");
  EXPECT_TRUE(Exists(c_.Sub("b.tmp")));
  EXPECT_EQ(dos_.Replace(Short("NONE.TMP"), Short("X.TFL")), platform::kFileNotFound);
  EXPECT_EQ(dos_.Replace(Short("B.TMP"), Short("NODIR\\X.TFL")), platform::kPathNotFound);
}

}  // namespace
}  // namespace hostview
