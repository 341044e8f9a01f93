// The host view's held_files part: temporaries made with CreateNew, held
// until replaced or deleted.
#include "platform/hostview/host_view_test.h"

namespace hostview {
namespace {

// A new file is made only where nothing stands, never through a link, and
// it stays this view's own until it is replaced or deleted: another view
// (another run) cannot delete it, even after its handle is closed, while a
// leftover nobody holds is deleted.
TEST_F(HostViewTest, CreateNewIsExclusiveAndHeldUntilReplacedOrDeleted) {
  WriteFile(c_.Sub("file"), "old");
  fs::create_symlink(d_.Sub("victim"), c_.Sub("link"));
  fs::create_directory(c_.Sub("dir"));
  for (const char* taken : {"FILE", "LINK", "DIR"}) {
    FileHandle h = 123;
    EXPECT_EQ(dos_.CreateNew(Short(taken), &h), platform::kFileExists) << taken;
    EXPECT_EQ(h, platform::kNoHandle);
  }
  EXPECT_FALSE(Exists(d_.Sub("victim")));
  EXPECT_EQ(ReadFile(c_.Sub("file")), "old");

  HostView other({{'C', c_.path(), {}}});
  FileHandle h;
  ASSERT_EQ(dos_.CreateNew(Short("TEMP.$$$"), &h), 0);
  uint16_t n = 0;
  ASSERT_EQ(dos_.Write(h, "new", 3, &n), 0);
  EXPECT_EQ(other.Delete(Short("TEMP.$$$")), platform::kSharingViolation);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(other.Delete(Short("TEMP.$$$")), platform::kSharingViolation);
  ASSERT_EQ(dos_.Replace(Short("TEMP.$$$"), Short("FILE")), 0);
  EXPECT_EQ(ReadFile(c_.Sub("file")), "new");
  // Once in place it is nobody's: the other view may take it away.
  ASSERT_EQ(dos_.CreateNew(Short("TEMP.$$$"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  ASSERT_EQ(dos_.Delete(Short("TEMP.$$$")), 0);
  EXPECT_FALSE(Exists(c_.Sub("TEMP.$$$")));
  // A view that ends without deleting its file leaves a leftover that no
  // one holds.
  {
    HostView ended({{'C', c_.path(), {}}});
    ASSERT_EQ(ended.CreateNew(Short("LEFT.$$$"), &h), 0);
  }
  EXPECT_EQ(other.Delete(Short("LEFT.$$$")), 0);
  EXPECT_EQ(dos_.OpenHandleCount(), 0);
}

}  // namespace
}  // namespace hostview
