// The short cuts that make a run's many names in one folder cheap (the
// folder a name was last resolved in, a refresh that reads only the
// deepest listing again) must never answer with a folder that is no
// longer the one the name leads to.
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/hostview/host_view.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace hostview {
namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::FileHandle;
using support::Short;
using support::WriteFile;

class WalkMemoTest : public ::testing::Test {
 protected:
  WalkMemoTest() : dos_({{'C', c_.path(), {}}}) {}

  // The bytes of the file `path` names, or "(error N)".
  std::string Contents(const std::string& path) {
    FileHandle h = platform::kNoHandle;
    const platform::DosError err = dos_.Open(Short(path), Access::kRead, &h);
    if (err != platform::kOk) return "(error " + std::to_string(err) + ")";
    char buf[64];
    uint16_t got = 0;
    dos_.Read(h, buf, sizeof buf, &got);
    dos_.Close(h);
    return std::string(buf, got);
  }

  support::Scratch c_;
  HostView dos_;
};

TEST_F(WalkMemoTest, AFolderReplacedBehindTheViewIsFoundAgainOnceItsNamesFail) {
  fs::create_directories(c_.Sub("A"));
  WriteFile(c_.Sub("A/X.TXT"), "old");
  WriteFile(c_.Sub("A/Y.TXT"), "old y");
  ASSERT_EQ(Contents("C:\\A\\X.TXT"), "old");
  ASSERT_EQ(Contents("C:\\A\\Y.TXT"), "old y");
  // Another program moves the folder away, empties it and makes one of the
  // same DOS name, spelt otherwise: the names lead there now.
  fs::rename(c_.Sub("A"), c_.Sub("GONE"));
  fs::remove(c_.Sub("GONE/X.TXT"));
  fs::remove(c_.Sub("GONE/Y.TXT"));
  fs::create_directories(c_.Sub("a"));
  WriteFile(c_.Sub("a/X.TXT"), "new");
  WriteFile(c_.Sub("a/Y.TXT"), "new y");
  EXPECT_EQ(Contents("C:\\A\\X.TXT"), "new");
  EXPECT_EQ(Contents("C:\\A\\Y.TXT"), "new y");
  EXPECT_EQ(dos_.HostPath(Short("C:\\A\\Y.TXT")), c_.Sub("a/Y.TXT"));
}

TEST_F(WalkMemoTest, ARelativeNameFollowsTheCurrentDirectory) {
  for (const char* dir : {"ONE", "TWO"}) {
    fs::create_directories(c_.Sub(std::string(dir) + "/SUB"));
    WriteFile(c_.Sub(std::string(dir) + "/SUB/X.TXT"), dir);
  }
  ASSERT_EQ(dos_.ChangeDir(Short("C:\\ONE")), platform::kOk);
  EXPECT_EQ(Contents("SUB\\X.TXT"), "ONE");
  // Named with its separator, the change itself leaves no folder to reuse.
  ASSERT_EQ(dos_.ChangeDir(Short("C:\\TWO\\")), platform::kOk);
  EXPECT_EQ(Contents("SUB\\X.TXT"), "TWO");
}

TEST_F(WalkMemoTest, AFolderTheViewRemovedAndMadeAgainIsTheNewOne) {
  fs::create_directories(c_.Sub("DIR"));
  FileHandle h = platform::kNoHandle;
  ASSERT_EQ(dos_.Create(Short("C:\\DIR\\A.TXT"), &h), platform::kOk);
  dos_.Close(h);
  ASSERT_EQ(dos_.Delete(Short("C:\\DIR\\A.TXT")), platform::kOk);
  ASSERT_EQ(dos_.RemoveDir(Short("C:\\DIR")), platform::kOk);
  // Made again by another program, spelt otherwise, with a file in it.
  fs::create_directories(c_.Sub("dir"));
  WriteFile(c_.Sub("dir/B.TXT"), "b");
  EXPECT_EQ(Contents("C:\\DIR\\B.TXT"), "b");
  ASSERT_EQ(dos_.Create(Short("C:\\DIR\\C.TXT"), &h), platform::kOk);
  dos_.Close(h);
  EXPECT_TRUE(fs::exists(c_.Sub("dir/C.TXT")));
  EXPECT_FALSE(fs::exists(c_.Sub("DIR")));
}

}  // namespace
}  // namespace hostview
