// The host view's entries part: what a host entry is in DOS terms, and
// host failures as DOS error numbers.
#include "platform/hostview/host_view_test.h"

namespace hostview {
namespace {

TEST_F(HostViewEntries, AttributesFollowTheHostEntry) {
  // A path ending in \. names the folder itself, so SUB and SUB\. agree and D:\. is a drive's
  // root. Missing names differ by where the walk stops: NOPE is a missing last name, file not
  // found; NODIR\X and MIXED.TXT\X fail on the way, path not found.
  const struct {
    const char* path;
    DosError err;
    uint8_t attr;
  } kCases[] = {
      {"MIXED.TXT", 0, 0},
      {"mixed.txt", 0, 0},
      {".HIDDEN", 0, platform::kAttrHidden},
      {"RO.TXT", 0, platform::kAttrReadOnly},
      {"FIFO", 0, platform::kAttrSystem},
      {"SUB", 0, platform::kAttrDirectory},
      {"SUB\\.", 0, platform::kAttrDirectory},
      {".HDIR\\.", 0, platform::kAttrDirectory | platform::kAttrHidden},
      {"LINK_FILE", 0, 0},
      {"LINK_DIR\\.", 0, platform::kAttrDirectory},
      {"DANGLING", 0, platform::kAttrSystem},
      {"C:\\.", 0, platform::kAttrDirectory},
      {"\\.", 0, platform::kAttrDirectory},
      {"D:\\.", 0, platform::kAttrDirectory},
      {"NOPE", platform::kFileNotFound, 0},
      {"NODIR\\X", platform::kPathNotFound, 0},
      {"MIXED.TXT\\X", platform::kPathNotFound, 0},
      {"Q:\\.", platform::kPathNotFound, 0},
  };
  for (const auto& c : kCases) {
    // 0xFF is a value no row expects. Rows with an error expect 0, so GetAttributes must clear its
    // output on failure too.
    uint8_t attr = 0xFF;
    EXPECT_EQ(dos_.GetAttributes(Short(c.path), &attr), c.err) << c.path;
    EXPECT_EQ(attr, c.attr) << c.path;
  }
}

TEST_F(HostViewEntries, ReadOnlyAndSpecialEntriesAreRefused) {
  FileHandle h = 123;
  // Read-only: readable, never written, truncated or deleted (root included).
  ASSERT_EQ(dos_.Open(Short("RO.TXT"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  // Each row is an operation, a space and a DOS path, and every one must be refused.
  const struct {
    const char* what;
    DosError err;
  } kCases[] = {
      {"write RO.TXT", platform::kAccessDenied},
      {"create RO.TXT", platform::kAccessDenied},
      {"delete RO.TXT", platform::kAccessDenied},
      {"read SUB", platform::kAccessDenied},
      {"write SUB", platform::kAccessDenied},
      {"create SUB", platform::kAccessDenied},
      {"delete SUB", platform::kAccessDenied},
      {"read FIFO", platform::kAccessDenied},
      {"write FIFO", platform::kAccessDenied},
      {"create FIFO", platform::kAccessDenied},
      {"read DANGLING", platform::kFileNotFound},
      {"read C:\\", platform::kAccessDenied},
      {"create C:\\", platform::kAccessDenied},
      {"read NOPE", platform::kFileNotFound},
      {"read NODIR\\NOPE", platform::kPathNotFound},
      {"create NODIR\\NOPE", platform::kPathNotFound},
      {"delete NOPE", platform::kFileNotFound},
      {"delete NODIR\\NOPE", platform::kPathNotFound},
      {"read MIXED.TXT\\", platform::kPathNotFound},
      {"create NEW\\", platform::kPathNotFound},
      {"delete MIXED.TXT\\", platform::kPathNotFound},
      {"read Q:\\X", platform::kPathNotFound},
      {"create Q:\\X", platform::kPathNotFound},
  };
  for (const auto& c : kCases) {
    const std::string what = c.what;
    // Cut at the first space: "read NODIR\NOPE" gives the operation read and the path NODIR\NOPE.
    const size_t space = what.find(' ');
    const std::string op = what.substr(0, space);
    const Str255 path = Short(what.substr(space + 1));
    DosError err = 0;
    // Set again before each row: a refused call that returned without writing kNoHandle would
    // leave 123 to be seen.
    h = 123;
    if (op == "read") err = dos_.Open(path, Access::kRead, &h);
    if (op == "write") err = dos_.Open(path, Access::kReadWrite, &h);
    if (op == "create") err = dos_.Create(path, &h);
    if (op == "delete") err = dos_.Delete(path);
    EXPECT_EQ(err, c.err) << what;
    // Delete has no handle to give back.
    if (op != "delete") {
      EXPECT_EQ(h, platform::kNoHandle) << what;
    }
  }
  // Refused calls must leave nothing behind: no handle in the table, ro.txt not emptied by create,
  // no NEW made by a path that ends in a separator.
  EXPECT_EQ(dos_.OpenHandleCount(), 0);
  EXPECT_EQ(ReadFile(c_.Sub("ro.txt")), "keep");
  EXPECT_TRUE(fs::is_directory(c_.Sub("sub")));
  EXPECT_FALSE(Exists(c_.Sub("nowhere")));
  EXPECT_FALSE(Exists(c_.Sub("NEW")));

  // A link to a file is opened as the file; deleting it removes the link.
  ASSERT_EQ(dos_.Open(Short("LINK_FILE"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(dos_.Delete(Short("link_file")), 0);
  EXPECT_FALSE(Exists(c_.Sub("link_file")));
  // This succeeds only if deleting LINK_FILE left the file it led to. The host's MiXed.Txt is
  // found through another spelling, and once it is gone the same call says file not found.
  EXPECT_EQ(dos_.Delete(Short("mixed.TXT")), 0);
  EXPECT_FALSE(Exists(c_.Sub("MiXed.Txt")));
  EXPECT_EQ(dos_.Delete(Short("mixed.TXT")), platform::kFileNotFound);
  // Delete looks with lstat, so a link that leads nowhere is still an entry it can remove, though
  // reading it gave file not found.
  EXPECT_EQ(dos_.Delete(Short("dangling")), 0);
}

TEST(HostViewErrno, MapsHostFailuresThroughOneTable) {
  // Plain numbers, not the platform's constants, so that a changed constant shows as well. EIO,
  // EINVAL and 0 have no row in MapErrno's table and fall through to 31.
  const struct {
    int err;
    DosError dos;
  } kCases[] = {
      {ENOENT, 2},  {ENOTDIR, 3},   {ENAMETOOLONG, 3}, {ELOOP, 3},   {EMFILE, 4},
      {ENFILE, 4},  {EACCES, 5},    {EPERM, 5},        {EROFS, 5},   {EISDIR, 5},
      {EBADF, 6},   {ENOMEM, 8},    {EXDEV, 17},       {ENOSPC, 39}, {EEXIST, 80},
      {EDQUOT, 39}, {ENOTEMPTY, 5}, {EIO, 31},         {EINVAL, 31}, {0, 31},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(HostView::MapErrno(c.err), c.dos) << c.err;
  }
}

}  // namespace
}  // namespace hostview
