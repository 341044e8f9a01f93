/*
 * Checks a DOS-style view of directory trees against real temporary folders on the host. A typical
 * test lays out files with the host's own calls, passes DOS-spelled paths to the DosFileSystem,
 * then compares both the returned error code and what is left on disk. The fixture gives each test
 * fresh folders for C: and D:, so current directories, open handles and searches don't carry over.
 * The derived fixture adds one entry of each special kind, such as links, a FIFO and a read-only
 * file. Tests that lower process limits either put them back or run in a forked child.
 */
#include "platform/posix/dos_fs.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace posix {
namespace {

using platform::Access;
using platform::DosError;
using platform::FileHandle;
using platform::FindEntry;
using platform::SeekFrom;

namespace fs = std::filesystem;

// Takes the length from size(), not from a terminator, so a NUL inside the text is passed on. The
// path resolution test needs that for its embedded-NUL case.
Str255 S(const std::string& text) {
  Str255 s;
  s.Assign(text.data(), static_cast<uint16_t>(text.size()));
  return s;
}

std::string Text(const Str255& s) { return std::string(s.Chars(), s.Length()); }

// Owns one temporary directory from construction to destruction. Don't copy a Folder: both copies
// would hold the same path, and the first to die would remove the directory under the other.
class Folder {
 public:
  Folder() {
    // mkdtemp writes the unique name over the X's in place, so this must be a writable array, not
    // a pointer to a literal.
    char tmpl[] = "/tmp/dosfs_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~Folder() {
    // Read-only entries must not keep the clean-up from running.
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(path_, ec)) {
      chmod(e.path().c_str(), 0755);
    }
    // remove_all deletes a symbolic link itself and doesn't follow it. The error code overload
    // reports a failure through ec instead of throwing from a destructor.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // Joins the host spelling unchanged; no case folding happens here, so tests can tell "Lib.tfl"
  // from "LIB.TFL" on disk.
  std::string Sub(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Replaces any earlier content. The stream closes on return, so the bytes are in the file before
// the next call looks at it. The parent directory must exist already.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that can't be opened reads as "", just like an empty one; use Exists where the difference
// matters.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// lstat looks at the entry itself, so a link whose target is missing still counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Two drives over two temporary folders; C: is current.
class DosFsTest : public ::testing::Test {
 protected:
  // The third field of a drive holds the components of its current directory; empty means the
  // root.
  DosFsTest() : dos_({{'C', c_.path(), {}}, {'D', d_.path(), {}}}) {}

  // Any nonzero code ends the loop, so an empty list can mean no match or a failed search. Tests
  // that care which one call FindFirst directly.
  std::vector<std::string> List(const std::string& mask, uint8_t attr = 0) {
    std::vector<std::string> names;
    FindEntry e;
    for (DosError err = dos_.FindFirst(S(mask), attr, &e); err == 0; err = dos_.FindNext(&e)) {
      names.push_back(Text(e.name));
    }
    return names;
  }

  // Both folders must stay declared before dos_: members are built in declaration order, and the
  // constructor of dos_ takes their paths.
  Folder c_;
  Folder d_;
  DosFileSystem dos_;
};

TEST_F(DosFsTest, ResolvesPathsComponentByComponent) {
  fs::create_directories(c_.Sub("Work/Sub"));
  fs::create_directories(c_.Sub("Docs"));
  // Three names that differ only in case, so the host must be case-sensitive. In byte order
  // capitals come first: ABC.TXT, Abc.txt, abc.txt. That is why "aBc.TxT", which matches none
  // exactly, resolves to ABC.TXT.
  Put(c_.Sub("Work/abc.txt"), "1");
  Put(c_.Sub("Work/ABC.TXT"), "2");
  Put(c_.Sub("Work/Abc.txt"), "3");
  ASSERT_EQ(dos_.ChangeDir(S("\\WORK")), 0);

  // Relative cases start in Work, set by the ChangeDir above. From there "..\\..\\..\\docs"
  // reaches the root with its first step and stays there for the other two. In
  // "sub\\missing\\..\\x" the missing part is cancelled by the ".." though it doesn't exist, while
  // after an unmatched part that stays, as in "missing\\ABC.TXT", the rest keeps its given
  // spelling.
  const struct {
    const char* dos;
    std::string host;
  } kCases[] = {
      {"abc.txt", c_.Sub("Work/abc.txt")},  // exact spelling wins
      {"ABC.TXT", c_.Sub("Work/ABC.TXT")},
      {"aBc.TxT", c_.Sub("Work/ABC.TXT")},  // else the first in byte order
      {"new.Txt", c_.Sub("Work/new.Txt")},  // nothing matches: spelled as given
      {"\\docs", c_.Sub("Docs")},
      {"/DOCS/../work\\sub", c_.Sub("Work/Sub")},
      {"..\\..\\..\\docs", c_.Sub("Docs")},  // never above the root
      {"C:.\\SUB\\.\\", c_.Sub("Work/Sub")},
      {"c:", c_.Sub("Work")},
      {"C:\\", c_.path()},
      {"sub\\missing\\..\\x", c_.Sub("Work/Sub/x")},
      {"missing\\ABC.TXT", c_.Sub("Work/missing/ABC.TXT")},
      {"D:FILE", d_.Sub("FILE")},
      {"d:\\a/b\\\\c", d_.Sub("a/b/c")},
      {"Q:\\X", ""},  // not in the drive table
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(dos_.HostPath(S(c.dos)), c.host) << c.dos;
  }
  // A DOS path ends at a NUL: what follows it never reaches the host.
  static const char kNul[] = "sub\0\\..\\..\\evil";
  // The explicit size keeps the embedded NUL and drops only the literal's own terminator. Built
  // from the bare pointer, the string would end at "sub" and the case would test nothing.
  EXPECT_EQ(dos_.HostPath(S(std::string(kNul, sizeof kNul - 1))), c_.Sub("Work/Sub"));
}

TEST_F(DosFsTest, FullPathIsUpperCaseFromTheRoot) {
  fs::create_directories(c_.Sub("work"));
  ASSERT_EQ(dos_.ChangeDir(S("WORK")), 0);
  // The named entries needn't exist: only work was made on disk, yet LIB and SUB.DIR resolve.
  // Unlike HostPath, the result is folded to upper case instead of taking the host's spelling.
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
    EXPECT_EQ(dos_.FullPath(S(c.in), &full), 0) << c.in;
    EXPECT_EQ(Text(full), c.out) << c.in;
  }
  Str255 full;
  EXPECT_EQ(dos_.FullPath(S("Q:X"), &full), platform::kInvalidDrive);

  // A path that does not fit is refused rather than cut to another one.
  DosFileSystem deep({{'C', c_.path(), {std::string(120, 'a'), std::string(120, 'b')}}});
  EXPECT_EQ(deep.FullPath(S("x"), &full), 0);
  EXPECT_EQ(Text(full).size(), 3u + 120 + 1 + 120 + 2);
  EXPECT_EQ(deep.FullPath(S("xyzxyzxyzxyz"), &full), platform::kPathNotFound);
  EXPECT_EQ(deep.GetCurrentDir(&full), 0);
  // 3 + 200 + 1 + 60 = 264 characters, so here even the current directory alone is too long to
  // report.
  DosFileSystem deeper({{'C', c_.path(), {std::string(200, 'a'), std::string(60, 'b')}}});
  EXPECT_EQ(deeper.GetCurrentDir(&full), platform::kPathNotFound);
}

TEST_F(DosFsTest, EachDriveKeepsItsCurrentDirectory) {
  fs::create_directories(c_.Sub("work/deep"));
  fs::create_directories(d_.Sub("dd"));
  Put(c_.Sub("file"), "");
  fs::create_directory_symlink(c_.Sub("work"), c_.Sub("linked"));
  // Kept for the last check: the current directories belong to the DosFileSystem object, and
  // changing them must not move the process itself.
  const std::string process_cwd = fs::current_path();
  Str255 cur;

  ASSERT_EQ(dos_.GetCurrentDir(&cur), 0);
  EXPECT_EQ(Text(cur), "C:\\");
  EXPECT_EQ(dos_.ChangeDir(S("work\\DEEP")), 0);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "C:\\WORK\\DEEP");
  EXPECT_EQ(dos_.ChangeDir(S("..")), 0);

  // A drive letter makes that drive current, even when the change fails.
  EXPECT_EQ(dos_.ChangeDir(S("D:\\DD")), 0);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "D:\\DD");
  // C: becomes current again with the directory it had before, WORK, left there by the ".." above.
  EXPECT_EQ(dos_.ChangeDir(S("C:\\NOTHING")), platform::kPathNotFound);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "C:\\WORK");
  EXPECT_EQ(dos_.ChangeDir(S("D:MISSING")), platform::kPathNotFound);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "D:\\DD");
  // An unknown letter is the exception: there is no drive to switch to, so D: stays current.
  EXPECT_EQ(dos_.ChangeDir(S("Q:\\")), platform::kInvalidDrive);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "D:\\DD");

  // A file is no directory; a link to one is.
  EXPECT_EQ(dos_.ChangeDir(S("C:\\FILE")), platform::kPathNotFound);
  // The current directory keeps the name of the link; it isn't replaced by the link's target,
  // WORK.
  EXPECT_EQ(dos_.ChangeDir(S("C:\\LINKED\\DEEP")), 0);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "C:\\LINKED\\DEEP");
  EXPECT_EQ(dos_.HostPath(S("D:x")), d_.Sub("dd/x"));
  EXPECT_EQ(std::string(fs::current_path()), process_cwd);
}

TEST_F(DosFsTest, HostDrivesStartInTheWorkingDirectory) {
  const std::vector<Drive> drives = DosFileSystem::HostDrives();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].host_root, "/");
  DosFileSystem host(drives);
  // An empty path names the current directory, so this shows that C: starts in the process's
  // working directory and not at its root "/".
  EXPECT_EQ(host.HostPath(S("")), std::string(fs::current_path()));
}

TEST_F(DosFsTest, MakeDirMakesOneLevel) {
  EXPECT_EQ(dos_.MakeDir(S("New")), 0);
  EXPECT_TRUE(fs::is_directory(c_.Sub("New")));
  EXPECT_EQ(dos_.MakeDir(S("NEW")), platform::kAccessDenied);  // taken, in any case
  EXPECT_EQ(dos_.MakeDir(S("new\\Inner")), 0);
  EXPECT_TRUE(fs::is_directory(c_.Sub("New/Inner")));
  // The missing parent A is not made on the way, which the last check confirms on disk.
  EXPECT_EQ(dos_.MakeDir(S("A\\B")), platform::kPathNotFound);
  EXPECT_EQ(dos_.MakeDir(S("C:\\")), platform::kAccessDenied);
  // An unknown drive counts as a missing path here, whereas ChangeDir and FullPath answer
  // kInvalidDrive.
  EXPECT_EQ(dos_.MakeDir(S("Q:\\X")), platform::kPathNotFound);
  EXPECT_FALSE(Exists(c_.Sub("A")));
}

// Adds one entry of each kind the view has to classify or refuse. Names are in mixed or lower
// case, while the tests mostly ask in upper case.
class DosFsEntries : public DosFsTest {
 protected:
  void SetUp() override {
    Put(c_.Sub("MiXed.Txt"), "12345");
    Put(c_.Sub(".hidden"), "h");
    Put(c_.Sub("ro.txt"), "keep");
    // The host doesn't enforce these mode bits against root, so the tests that expect a refusal
    // pass under root only if the view looks at the mode itself.
    chmod(c_.Sub("ro.txt").c_str(), 0444);
    // Opening a FIFO normally blocks until the other end is opened, so a view that opened it
    // without care could hang the test instead of failing it.
    ASSERT_EQ(mkfifo(c_.Sub("fifo").c_str(), 0644), 0);
    fs::create_directory(c_.Sub("sub"));
    fs::create_directory(c_.Sub(".hdir"));
    fs::create_symlink(c_.Sub("MiXed.Txt"), c_.Sub("link_file"));
    fs::create_directory_symlink(c_.Sub("sub"), c_.Sub("link_dir"));
    // The target must stay absent: a later test checks that Create doesn't bring it into being
    // through the link.
    fs::create_symlink(c_.Sub("nowhere"), c_.Sub("dangling"));
  }
};

TEST_F(DosFsEntries, AttributesFollowTheHostEntry) {
  // A link takes the attributes of its target, and one without a target shows as a system entry. A
  // trailing "\\." keeps the attributes of the directory it follows, hidden included. On failure,
  // a missing last name gives kFileNotFound, but a missing parent, or a file used as one, gives
  // kPathNotFound.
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
    // Starts with all bits set, so the failing cases prove that the attribute is cleared on error
    // too.
    uint8_t attr = 0xFF;
    EXPECT_EQ(dos_.GetAttributes(S(c.path), &attr), c.err) << c.path;
    EXPECT_EQ(attr, c.attr) << c.path;
  }
}

TEST_F(DosFsEntries, SearchWithMaskZeroYieldsOrdinaryFilesOnly) {
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"LINK_FILE", "MIXED.TXT", "RO.TXT"}));
  EXPECT_EQ(
      List("C:\\*.*", platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory),
      (std::vector<std::string>{".HDIR", ".HIDDEN", "DANGLING", "FIFO", "LINK_DIR", "LINK_FILE",
                                "MIXED.TXT", "RO.TXT", "SUB"}));
  // An entry needs all its special attributes in the mask: .HDIR is both hidden and a directory,
  // so the directory bit alone doesn't bring it in. Read-only files need no bit, as RO.TXT shows
  // even with mask zero.
  EXPECT_EQ(List("*.*", platform::kAttrDirectory),
            (std::vector<std::string>{"LINK_DIR", "LINK_FILE", "MIXED.TXT", "RO.TXT", "SUB"}));

  FindEntry e;
  ASSERT_EQ(dos_.FindFirst(S("c:/mixed.*"), 0, &e), 0);
  EXPECT_EQ(Text(e.name), "MIXED.TXT");
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.attr, 0);
  EXPECT_EQ(dos_.FindNext(&e), platform::kNoMoreFiles);
  // Asking again after the end repeats the same answer; it doesn't restart the search.
  EXPECT_EQ(dos_.FindNext(&e), platform::kNoMoreFiles);
  ASSERT_EQ(dos_.FindFirst(S("RO.TXT"), 0, &e), 0);
  EXPECT_EQ(e.attr, platform::kAttrReadOnly);
}

TEST_F(DosFsTest, SearchMatchesWildcardsAndSortsByName) {
  for (const char* name : {"b.txt", "A.TXT", "c", "_x.dat", "Zeta.doc", "a.c",
                           "a very long name.text", "arc.tar.gz"}) {
    Put(c_.Sub(name), "");
  }
  fs::create_directory(c_.Sub("dir"));
  Put(c_.Sub("dir/inner.txt"), "");
  // Names compare in their upper-case form: '_' is 95, after 'Z' at 90, so _X.DAT comes last,
  // though it would precede lower-case names. A space (32) sorts before a dot (46), which puts "A
  // VERY LONG NAME.TEXT" before "A.C". "C:\\" has no mask part and matches nothing.
  const struct {
    const char* mask;
    std::vector<std::string> names;
  } kCases[] = {
      {"*.*",
       {"A VERY LONG NAME.TEXT", "A.C", "A.TXT", "ARC.TAR.GZ", "B.TXT", "C", "ZETA.DOC", "_X.DAT"}},
      {"*.TXT", {"A.TXT", "B.TXT"}},
      {"?.txt", {"A.TXT", "B.TXT"}},
      {"A*.*", {"A VERY LONG NAME.TEXT", "A.C", "A.TXT", "ARC.TAR.GZ"}},
      {"*", {"C"}},  // no dot in the mask: no extension in the name
      {"C.*", {"C"}},
      {"*.D?C", {"ZETA.DOC"}},
      {"ZETA??.DOC", {"ZETA.DOC"}},  // a trailing ? also matches nothing
      {"*.GZ", {"ARC.TAR.GZ"}},
      {"*.TAR.*", {"ARC.TAR.GZ"}},
      {"dir\\*.*", {"INNER.TXT"}},
      {"D:\\*.*", {}},
      {"NONE.*", {}},
      {"C:\\", {}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(List(c.mask), c.names) << c.mask;
  }
  FindEntry e;
  // An existing directory without a match ends the search at once; a directory that can't be
  // searched is a path error instead.
  EXPECT_EQ(dos_.FindFirst(S("NONE.*"), 0, &e), platform::kNoMoreFiles);
  EXPECT_EQ(dos_.FindFirst(S("MISSING\\*.*"), 0, &e), platform::kPathNotFound);
  EXPECT_EQ(dos_.FindFirst(S("B.TXT\\*.*"), 0, &e), platform::kPathNotFound);
  EXPECT_EQ(dos_.FindFirst(S("Q:\\*.*"), 0, &e), platform::kPathNotFound);
}

TEST_F(DosFsTest, SearchSeesWhatChangedSinceTheLastOne) {
  Put(c_.Sub("one"), "");
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"ONE"}));
  Put(c_.Sub("two"), "");
  FileHandle h;
  ASSERT_EQ(dos_.Create(S("Three"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"ONE", "THREE", "TWO"}));
  // A name made behind the view's back after a listing is still found.
  Put(c_.Sub("late.txt"), "x");
  ASSERT_EQ(dos_.Open(S("LATE.TXT"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  // The name returns in another case. Had the view kept the spelling from the listing, it would
  // look for "one", which is gone; it must find "One".
  fs::remove(c_.Sub("one"));
  Put(c_.Sub("One"), "");
  ASSERT_EQ(dos_.Open(S("one"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
}

TEST_F(DosFsTest, TenThousandFilesListAndOpenQuickly) {
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    Put(c_.Sub("file" + std::to_string(i) + ".txt"), "");
  }
  // The clock starts after the files are made, so only the listing and the opens count. The listed
  // names are upper case and the files lower case, so no open hits by exact spelling. Rereading
  // the directory for each one would visit 10000 x 10000 = 100 million entries.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> names = List("*.*");
  ASSERT_EQ(names.size(), static_cast<size_t>(kFiles));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const std::string& name : names) {
    FileHandle h;
    ASSERT_EQ(dos_.Open(S(name), Access::kRead, &h), 0) << name;
    ASSERT_EQ(dos_.Close(h), 0);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
}

TEST_F(DosFsTest, FilesReadWriteSeekAndClose) {
  FileHandle h = platform::kNoHandle;
  ASSERT_EQ(dos_.Create(S("Data.Bin"), &h), 0);
  EXPECT_TRUE(Exists(c_.Sub("Data.Bin")));
  EXPECT_EQ(dos_.OpenHandleCount(), 1);
  uint16_t n = 0;
  ASSERT_EQ(dos_.Write(h, "hello world", 11, &n), 0);
  EXPECT_EQ(n, 11);
  int32_t pos = -1;
  ASSERT_EQ(dos_.Seek(h, SeekFrom::kStart, 6, &pos), 0);
  EXPECT_EQ(pos, 6);
  char buf[32] = {};
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "world");
  // The read asked for 32 bytes and got the 5 that were left, ending at 11; five back is 6 again.
  ASSERT_EQ(dos_.Seek(h, SeekFrom::kCurrent, -5, &pos), 0);
  EXPECT_EQ(pos, 6);
  ASSERT_EQ(dos_.Seek(h, SeekFrom::kEnd, 0, &pos), 0);
  EXPECT_EQ(pos, 11);
  EXPECT_EQ(dos_.Commit(h), 0);
  EXPECT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(dos_.OpenHandleCount(), 0);
  EXPECT_EQ(Get(c_.Sub("Data.Bin")), "hello world");

  // The mode of a new file is 0644 less the umask.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(c_.Sub("Data.Bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);

  // Create over an existing name in other case truncates that file.
  ASSERT_EQ(dos_.Create(S("DATA.BIN"), &h), 0);
  ASSERT_EQ(dos_.Write(h, "new", 3, &n), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Get(c_.Sub("Data.Bin")), "new");
  EXPECT_FALSE(Exists(c_.Sub("DATA.BIN")));

  ASSERT_EQ(dos_.Open(S("data.bin"), Access::kRead, &h), 0);
  EXPECT_EQ(dos_.Write(h, "x", 1, &n), platform::kAccessDenied);
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "new");
  // Reading at the end of the file is a success with zero bytes, not an error.
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(dos_.Close(h), 0);

  // Unlike Create, opening for writing keeps the content: one byte written at the start turns
  // "new" into "New".
  ASSERT_EQ(dos_.Open(S("data.bin"), Access::kReadWrite, &h), 0);
  ASSERT_EQ(dos_.Write(h, "N", 1, &n), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Get(c_.Sub("Data.Bin")), "New");
}

TEST_F(DosFsTest, InvalidHandlesAreRefused) {
  FileHandle h;
  ASSERT_EQ(dos_.Create(S("f"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  char buf[4];
  // Starts nonzero so that the first refused read has to clear the count itself.
  uint16_t n = 7;
  int32_t pos;
  // The first handle was valid until its Close above, so a closed handle must be refused like one
  // that was never given out.
  for (FileHandle bad : {h, FileHandle{0}, FileHandle{-1}, FileHandle{4}, FileHandle{999}}) {
    EXPECT_EQ(dos_.Read(bad, buf, 4, &n), platform::kInvalidHandle);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dos_.Write(bad, buf, 4, &n), platform::kInvalidHandle);
    EXPECT_EQ(dos_.Seek(bad, SeekFrom::kStart, 0, &pos), platform::kInvalidHandle);
    EXPECT_EQ(dos_.Commit(bad), platform::kInvalidHandle);
    EXPECT_EQ(dos_.Close(bad), platform::kInvalidHandle);
  }
}

TEST_F(DosFsEntries, ReadOnlyAndSpecialEntriesAreRefused) {
  FileHandle h = 123;
  // Read-only: readable, never written, truncated or deleted (root included).
  ASSERT_EQ(dos_.Open(S("RO.TXT"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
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
      {"create DANGLING", platform::kAccessDenied},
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
    const size_t space = what.find(' ');
    const std::string op = what.substr(0, space);
    const Str255 path = S(what.substr(space + 1));
    DosError err = 0;
    // Set anew for each case, so that a failed Open or Create is seen to overwrite it with
    // kNoHandle.
    h = 123;
    if (op == "read") err = dos_.Open(path, Access::kRead, &h);
    if (op == "write") err = dos_.Open(path, Access::kReadWrite, &h);
    if (op == "create") err = dos_.Create(path, &h);
    if (op == "delete") err = dos_.Delete(path);
    EXPECT_EQ(err, c.err) << what;
    if (op != "delete") {
      EXPECT_EQ(h, platform::kNoHandle) << what;
    }
  }
  EXPECT_EQ(dos_.OpenHandleCount(), 0);
  EXPECT_EQ(Get(c_.Sub("ro.txt")), "keep");
  EXPECT_TRUE(fs::is_directory(c_.Sub("sub")));
  EXPECT_FALSE(Exists(c_.Sub("nowhere")));
  EXPECT_FALSE(Exists(c_.Sub("NEW")));

  // A link to a file is opened as the file; deleting it removes the link.
  ASSERT_EQ(dos_.Open(S("LINK_FILE"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  // The Delete of mixed.TXT that follows succeeds, which proves that the link's target survived
  // this one.
  EXPECT_EQ(dos_.Delete(S("link_file")), 0);
  EXPECT_FALSE(Exists(c_.Sub("link_file")));
  EXPECT_EQ(dos_.Delete(S("mixed.TXT")), 0);
  EXPECT_FALSE(Exists(c_.Sub("MiXed.Txt")));
  EXPECT_EQ(dos_.Delete(S("mixed.TXT")), platform::kFileNotFound);
  EXPECT_EQ(dos_.Delete(S("dangling")), 0);
}

TEST_F(DosFsTest, ReplacePutsOneFileInThePlaceOfAnother) {
  Put(c_.Sub("Lib.tfl"), "old");
  Put(c_.Sub("lib.tmp"), "new");
  // The replaced file keeps its own host spelling, Lib.tfl. Taking the spelling of the argument
  // would leave LIB.TFL beside it, two files for one DOS name.
  EXPECT_EQ(dos_.Replace(S("LIB.TMP"), S("LIB.TFL")), 0);
  EXPECT_EQ(Get(c_.Sub("Lib.tfl")), "new");
  EXPECT_FALSE(Exists(c_.Sub("lib.tmp")));
  EXPECT_FALSE(Exists(c_.Sub("LIB.TFL")));
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"LIB.TFL"}));

  Put(c_.Sub("a.tmp"), "a");
  EXPECT_EQ(dos_.Replace(S("A.TMP"), S("Fresh.Tfl")), 0);
  EXPECT_EQ(Get(c_.Sub("Fresh.Tfl")), "a");

  Put(c_.Sub("b.tmp"), "b");
  chmod(c_.Sub("Lib.tfl").c_str(), 0444);
  // A host rename checks the directory's permissions, not the mode of the file it replaces, so the
  // refusal has to be decided before renaming. The source must then still be there.
  EXPECT_EQ(dos_.Replace(S("B.TMP"), S("LIB.TFL")), platform::kAccessDenied);
  EXPECT_EQ(Get(c_.Sub("Lib.tfl")), "new");
  EXPECT_TRUE(Exists(c_.Sub("b.tmp")));
  EXPECT_EQ(dos_.Replace(S("NONE.TMP"), S("X.TFL")), platform::kFileNotFound);
  EXPECT_EQ(dos_.Replace(S("B.TMP"), S("NODIR\\X.TFL")), platform::kPathNotFound);
}

TEST_F(DosFsTest, AShortWriteReportsTheBytesThatFit) {
  FileHandle h;
  ASSERT_EQ(dos_.Create(S("full"), &h), 0);
  // A file size limit stands in for a full disk.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process; ignored, it lets the write over the limit fail
  // with an error code.
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  uint16_t n = 0;
  const DosError first = dos_.Write(h, "0123456789abcdef", 16, &n);
  // Results are gathered first and checked after the limit is lifted, since the limit covers the
  // whole process, including test output sent to a file.
  const uint16_t first_n = n;
  const DosError second = dos_.Write(h, "xyz", 3, &n);
  const uint16_t second_n = n;
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(first_n, 10);
  // The file already holds its 10 bytes, so nothing fits. That is still a success with a count of
  // zero, so callers must compare the count with what they asked for.
  EXPECT_EQ(second, 0);
  EXPECT_EQ(second_n, 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Get(c_.Sub("full")), "0123456789");
}

TEST(DosFsErrno, MapsHostFailuresThroughOneTable) {
  // Errors without a code of their own end as 31. So does 0, which means a failure that left errno
  // unset can't pass for success.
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
    EXPECT_EQ(DosFileSystem::MapErrno(c.err), c.dos) << c.err;
  }
}

}  // namespace
}  // namespace posix

namespace posix {
namespace {

// Out of file handles, a directory on the way cannot be listed. The walk must
// then fail: taking the name as spelled would make a second directory SUB
// beside sub (or TMP beside tmp at the host's root).
TEST(DosFsNoHandles, AnUnlistableDirectoryFailsTheWalkAndMakesNothing) {
  Folder c;
  fs::create_directory(c.Sub("sub"));
  // The child lowers the hard limit too, which an ordinary process can't raise again, so the limit
  // must die with it.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DosFileSystem dos({{'C', c.path(), {}}});
    // dup returns the lowest free number, so all descriptors below it are in use. With 0 to 2 open
    // it gives 3, and a limit of 3 allows only 0 to 2: no new one can be opened.
    const int lowest_free = dup(0);
    close(lowest_free);
    const rlimit none{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    setrlimit(RLIMIT_NOFILE, &none);
    const DosError made = dos.MakeDir(S("C:\\SUB"));
    FileHandle h = -1;
    const DosError created = dos.Create(S("C:\\SUB\\NEW.TXT"), &h);
    // _exit runs no destructors, so the child doesn't remove the folder the parent still has to
    // inspect. A test assertion made here wouldn't reach the parent, hence the result travels as
    // the exit status.
    _exit(made == platform::kTooManyOpenFiles && created == platform::kTooManyOpenFiles ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Checked on disk by the parent, since an error code alone wouldn't show a directory made before
  // the failure.
  EXPECT_FALSE(Exists(c.Sub("SUB")));
  EXPECT_FALSE(Exists(c.Sub("sub/NEW.TXT")));
}

}  // namespace
}  // namespace posix
