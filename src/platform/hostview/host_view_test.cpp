/*
 * Tests a HostView end to end: host files are laid out in temporary folders, the view is driven by
 * DOS paths, and both its DOS answers and what is left on the host are checked. HostViewTest holds
 * the folders behind C: and D: and the view over them; one fixture built on it adds entries of
 * many kinds, another runs the same steps on a DOS handle and on a plain descriptor and compares
 * the answers. The view caches directory listings, so a test that changes the host directly calls
 * ForgetListings, unless seeing the change unaided is the point. Process-wide limits are put back
 * or set in a forked child.
 */
#include "platform/hostview/host_view.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace hostview {
namespace {

using support::Exists;
using support::ReadFile;
using support::Short;
using support::Text;
using support::WriteFile;

using platform::Access;
using platform::DosError;
using platform::FileHandle;
using platform::FindEntry;
using platform::SeekFrom;

namespace fs = std::filesystem;

// Bytes that tell every offset apart.
std::string Pattern(size_t n, unsigned seed) {
  std::string out(n, '\0');
  // The i / 251 term keeps the bytes from repeating every 256: with seed 1, byte 0 is 17 and byte
  // 256 is 18, where i * 131 alone would give the same value again. Another seed shifts the whole
  // run, so two writes of one size can be told apart.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + seed * 17 + i / 251) & 0xFF);
  return out;
}

// Two drives over two temporary folders; C: is current.
class HostViewTest : public ::testing::Test {
 protected:
  HostViewTest() : dos_({{'C', c_.path(), {}}, {'D', d_.path(), {}}}) {}

  // Gives the names in the order the search returns them. The loop ends on any error, so a bad
  // folder and a search without a match both give an empty list; a test that needs the error calls
  // FindFirst itself.
  std::vector<std::string> List(const std::string& mask, uint8_t attr = 0) {
    std::vector<std::string> names;
    FindEntry e;
    for (DosError err = dos_.FindFirst(Short(mask), attr, &e); err == 0; err = dos_.FindNext(&e)) {
      names.push_back(Text(e.name));
    }
    return names;
  }

  // Both folders must stay declared before dos_: members are built in this order and the
  // constructor hands their paths to the view. They are destroyed in reverse, so the view has
  // closed its files before the folders' own destructors run.
  support::Scratch c_;
  support::Scratch d_;
  HostView dos_;
};

TEST_F(HostViewTest, ResolvesPathsComponentByComponent) {
  fs::create_directories(c_.Sub("Work/Sub"));
  fs::create_directories(c_.Sub("Docs"));
  WriteFile(c_.Sub("Work/abc.txt"), "1");
  WriteFile(c_.Sub("Work/ABC.TXT"), "2");
  WriteFile(c_.Sub("Work/Abc.txt"), "3");
  ASSERT_EQ(dos_.ChangeDir(Short("\\WORK")), 0);

  // An empty host text means that HostPath gives no path: the name is ambiguous or the drive
  // unknown. Otherwise a matched component keeps the host's spelling and an unmatched one goes to
  // upper case. From Work, sub\missing\..\x passes Sub, enters and leaves MISSING, and ends at
  // Work/Sub/X.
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
  // Without this the view could answer from the listing it read before the twins were made, and
  // the clash would not be met.
  dos_.ForgetListings();
  EXPECT_EQ(dos_.HostPath(Short("\\work\\sub")), c_.Sub("Work/Sub"));
  EXPECT_EQ(dos_.HostPath(Short("sub")), c_.Sub("Work/Sub"));
  EXPECT_EQ(dos_.HostPath(Short("\\docs")), "");  // not on the way: a guess
  // A DOS path ends at a NUL: what follows it never reaches the host.
  static const char kNul[] = "sub\0\\..\\..\\evil";
  // The length is passed so that the text keeps its inner NUL and what follows; built from the
  // pointer alone it would end at the NUL and test nothing. The view must cut it to sub, which
  // lies in the current directory Work.
  EXPECT_EQ(dos_.HostPath(Short(std::string(kNul, sizeof kNul - 1))), c_.Sub("Work/Sub"));
}

TEST_F(HostViewTest, FullPathIsUpperCaseFromTheRoot) {
  fs::create_directories(c_.Sub("work"));
  ASSERT_EQ(dos_.ChangeDir(Short("WORK")), 0);
  // None of these names but WORK exists on the host, so a full path does not need its last entries
  // to be there. From C:\WORK, ..\..\a goes up once to the root, stays there for the second step,
  // and gives C:\A.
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
  // An unknown drive is kInvalidDrive here and in ChangeDir, but kPathNotFound in Open, Create,
  // MakeDir, GetAttributes and FindFirst.
  EXPECT_EQ(dos_.FullPath(Short("Q:X"), &full), platform::kInvalidDrive);

  // A path that does not fit is refused rather than cut to another one.
  HostView deep({{'C', c_.path(), {std::string(120, 'a'), std::string(120, 'b')}}});
  EXPECT_EQ(deep.FullPath(Short("x"), &full), 0);
  EXPECT_EQ(Text(full).size(), 3u + 120 + 1 + 120 + 2);
  // The 244 characters of the directory and the 13 of \XYZXYZXYZXYZ make 257, two more than fit.
  // The directory alone still fits, so GetCurrentDir goes on working.
  EXPECT_EQ(deep.FullPath(Short("xyzxyzxyzxyz"), &full), platform::kPathNotFound);
  EXPECT_EQ(deep.GetCurrentDir(&full), 0);
  // 3 + 200 + 1 + 60 is 264, so here even the current directory has no DOS path that fits.
  HostView deeper({{'C', c_.path(), {std::string(200, 'a'), std::string(60, 'b')}}});
  EXPECT_EQ(deeper.GetCurrentDir(&full), platform::kPathNotFound);
}

TEST_F(HostViewTest, EachDriveKeepsItsCurrentDirectory) {
  fs::create_directories(c_.Sub("work/deep"));
  fs::create_directories(d_.Sub("dd"));
  WriteFile(c_.Sub("file"), "");
  fs::create_directory_symlink(c_.Sub("work"), c_.Sub("linked"));
  // Kept to be compared at the end: ChangeDir may alter the view's own state only, never the
  // working directory of the process.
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
  // The change fails, yet C: becomes the current drive with the directory it had before, WORK and
  // not the root. The next case shows the same for D:, asked by a relative name.
  EXPECT_EQ(dos_.ChangeDir(Short("C:\\NOTHING")), platform::kPathNotFound);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "C:\\WORK");
  EXPECT_EQ(dos_.ChangeDir(Short("D:MISSING")), platform::kPathNotFound);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "D:\\DD");
  // A letter outside the drive table changes nothing, so D: stays current.
  EXPECT_EQ(dos_.ChangeDir(Short("Q:\\")), platform::kInvalidDrive);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "D:\\DD");

  // A file is no directory; a link to one is.
  EXPECT_EQ(dos_.ChangeDir(Short("C:\\FILE")), platform::kPathNotFound);
  // The directory keeps the name it was entered by, C:\LINKED\DEEP, though the link leads to
  // work/deep.
  EXPECT_EQ(dos_.ChangeDir(Short("C:\\LINKED\\DEEP")), 0);
  dos_.GetCurrentDir(&cur);
  EXPECT_EQ(Text(cur), "C:\\LINKED\\DEEP");
  // A drive letter without a separator starts from that drive's own kept directory, while C: is
  // current. The kept part has the host's spelling dd, and the new name goes to upper case.
  EXPECT_EQ(dos_.HostPath(Short("D:x")), d_.Sub("dd/X"));
  EXPECT_EQ(std::string(fs::current_path()), process_cwd);
}

TEST_F(HostViewTest, HostDrivesStartInTheWorkingDirectory) {
  const std::vector<Drive> drives = HostView::HostDrives();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].host_root, "/");
  HostView host(drives);
  // An empty DOS path is the current directory itself, so this compares the table's components,
  // joined again below the root, with the working directory of the process.
  EXPECT_EQ(host.HostPath(Short("")), std::string(fs::current_path()));
}

TEST_F(HostViewTest, MakeDirMakesOneLevel) {
  EXPECT_EQ(dos_.MakeDir(Short("New")), 0);
  EXPECT_TRUE(fs::is_directory(c_.Sub("NEW")));
  EXPECT_EQ(dos_.MakeDir(Short("new")), platform::kAccessDenied);  // taken, in any case
  fs::create_directory(c_.Sub("Old"));
  // Old was made behind the view's back, after the calls above had looked at this folder.
  dos_.ForgetListings();
  // The parent is matched and keeps the host's spelling, and only the new last name goes to upper
  // case, giving Old/INNER.
  EXPECT_EQ(dos_.MakeDir(Short("old\\Inner")), 0);
  EXPECT_TRUE(fs::is_directory(c_.Sub("Old/INNER")));
  // A missing parent is an error, and the check below that A does not exist shows that no level
  // was made on the way.
  EXPECT_EQ(dos_.MakeDir(Short("A\\B")), platform::kPathNotFound);
  EXPECT_EQ(dos_.MakeDir(Short("C:\\")), platform::kAccessDenied);
  EXPECT_EQ(dos_.MakeDir(Short("Q:\\X")), platform::kPathNotFound);
  EXPECT_FALSE(Exists(c_.Sub("A")));
}

class HostViewEntries : public HostViewTest {
 protected:
  // Most host names are in lower or mixed case, so that a lookup by a DOS name has to match case
  // as well. The links hold full host paths, and the last one points at a name that is never made.
  void SetUp() override {
    WriteFile(c_.Sub("MiXed.Txt"), "12345");
    WriteFile(c_.Sub(".hidden"), "h");
    WriteFile(c_.Sub("ro.txt"), "keep");
    // This clears the owner's write bit. AttrOf and Delete look at that bit and not at what the
    // process may do, so the read-only tests hold for root too.
    chmod(c_.Sub("ro.txt").c_str(), 0444);
    // A FIFO with no writer blocks a plain open for reading, so code that opened it before looking
    // at its type would hang here, not just fail a check.
    ASSERT_EQ(mkfifo(c_.Sub("fifo").c_str(), 0644), 0);
    fs::create_directory(c_.Sub("sub"));
    fs::create_directory(c_.Sub(".hdir"));
    fs::create_symlink(c_.Sub("MiXed.Txt"), c_.Sub("link_file"));
    fs::create_directory_symlink(c_.Sub("sub"), c_.Sub("link_dir"));
    fs::create_symlink(c_.Sub("nowhere"), c_.Sub("dangling"));
  }
};

TEST_F(HostViewEntries, AttributesFollowTheHostEntry) {
  // Links are followed where they lead somewhere: LINK_FILE counts as the plain file behind it.
  // For DANGLING the target is missing but the link itself is there, which makes it a system entry
  // and not an error. The leading dot of .HDIR still counts when the path goes on with \.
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
    // No row expects 0xFF, so an output that was never written shows, on the error rows as well,
    // which want 0.
    uint8_t attr = 0xFF;
    EXPECT_EQ(dos_.GetAttributes(Short(c.path), &attr), c.err) << c.path;
    EXPECT_EQ(attr, c.attr) << c.path;
  }
}

TEST_F(HostViewEntries, SearchWithMaskZeroYieldsOrdinaryFilesOnly) {
  // Mask 0 leaves out hidden, system and directory entries but not read-only ones, so RO.TXT is
  // listed.
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"LINK_FILE", "MIXED.TXT", "RO.TXT"}));
  EXPECT_EQ(
      List("C:\\*.*", platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory),
      (std::vector<std::string>{".HDIR", ".HIDDEN", "DANGLING", "FIFO", "LINK_DIR", "LINK_FILE",
                                "MIXED.TXT", "RO.TXT", "SUB"}));
  // The directory bit adds folders to the ordinary files and does not pick folders alone. .HDIR
  // stays out because it is hidden too, and every special attribute of an entry has to be asked
  // for.
  EXPECT_EQ(List("*.*", platform::kAttrDirectory),
            (std::vector<std::string>{"LINK_DIR", "LINK_FILE", "MIXED.TXT", "RO.TXT", "SUB"}));

  FindEntry e;
  ASSERT_EQ(dos_.FindFirst(Short("c:/mixed.*"), 0, &e), 0);
  EXPECT_EQ(Text(e.name), "MIXED.TXT");
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.attr, 0);
  EXPECT_EQ(dos_.FindNext(&e), platform::kNoMoreFiles);
  // Asked again after its end, a search must give the same answer and not start over or fail in
  // another way.
  EXPECT_EQ(dos_.FindNext(&e), platform::kNoMoreFiles);
  // A mask without wildcards is an ordinary search that finds the one name.
  ASSERT_EQ(dos_.FindFirst(Short("RO.TXT"), 0, &e), 0);
  EXPECT_EQ(e.attr, platform::kAttrReadOnly);
}

TEST_F(HostViewTest, SearchMatchesWildcardsAndSortsByName) {
  for (const char* name : {"b.txt", "A.TXT", "c", "_x.dat", "Zeta.doc", "a.c",
                           "a very long name.text", "arc.tar.gz"}) {
    WriteFile(c_.Sub(name), "");
  }
  fs::create_directory(c_.Sub("dir"));
  WriteFile(c_.Sub("dir/inner.txt"), "");
  // The order is that of the upper-case DOS names: _X.DAT comes last, as the underscore (0x5F)
  // follows Z (0x5A), and a space sorts before a dot. The folder dir is missing since mask 0 does
  // not ask for folders. In *.GZ the star takes ARC.TAR, dot included, and *.* also matches C,
  // which has no dot at all.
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
  // Asked directly, as List does not give the error. A folder in which nothing matches says
  // kNoMoreFiles; a folder that is missing, is really a file, or is on an unknown drive says
  // kPathNotFound.
  EXPECT_EQ(dos_.FindFirst(Short("NONE.*"), 0, &e), platform::kNoMoreFiles);
  EXPECT_EQ(dos_.FindFirst(Short("MISSING\\*.*"), 0, &e), platform::kPathNotFound);
  EXPECT_EQ(dos_.FindFirst(Short("B.TXT\\*.*"), 0, &e), platform::kPathNotFound);
  EXPECT_EQ(dos_.FindFirst(Short("Q:\\*.*"), 0, &e), platform::kPathNotFound);
}

// DOS names are code page 437 inside and UTF-8 on the host.
TEST_F(HostViewTest, NamesCrossBetweenCodePage437AndUtf8) {
  fs::create_directories(c_.Sub("Données"));
  WriteFile(c_.Sub("Données/café.txt"), "");
  WriteFile(c_.Sub("Données/€.txt"), "euro");
  WriteFile(c_.Sub("Données/<E2><82><AC>.txt"), "");
  WriteFile(c_.Sub("Données/caf\xe9"), "latin-1");
  // The euro sign has no byte in code page 437, and a lone 0xE9 is not valid UTF-8, so the listing
  // shows those bytes as hex in angle brackets. One file really bears such a text as its name,
  // hence the same line twice. The string literals are split because \x82 would otherwise take the
  // E of ES as one more hex digit.
  EXPECT_EQ(
      List("DONN\x82"
           "ES\\*.*"),
      (std::vector<std::string>{"<E2><82><AC>.TXT", "<E2><82><AC>.TXT", "CAF<E9>", "CAF\x82.TXT"}));

  // 0x82 is é and 0x90 is É. Only a to z fold, so CAF\x90.TXT does not match café.txt and resolves
  // to a new name. The row with the euro's bytes spelled out reaches the file literally so named,
  // not €.txt; CAF<E9> matches nothing and stands for a new name.
  const struct {
    std::string dos;
    std::string host;
  } kCases[] = {
      {"donn\x82"
       "es\\CAF\x82.TXT",
       c_.Sub("Données/café.txt")},  // a to z fold, é stays
      {"DONN\x82"
       "ES\\CAF\x90.TXT",
       c_.Sub("Données/CAFÉ.TXT")},  // É is another name
      {"DONN\x90"
       "ES",
       c_.Sub("DONNÉES")},
      {"NEW\xC4\xB0", c_.Sub("NEW─░")},
      // The text a listing shows for a name with no DOS form never reaches it.
      {"DONN\x82"
       "ES\\<E2><82><AC>.TXT",
       c_.Sub("Données/<E2><82><AC>.txt")},
      {"DONN\x82"
       "ES\\CAF<E9>",
       c_.Sub("Données/CAF<E9>")},
  };
  for (const auto& c : kCases) EXPECT_EQ(dos_.HostPath(Short(c.dos)), c.host) << c.dos;

  Str255 full;
  ASSERT_EQ(dos_.FullPath(Short("donn\x82"
                                "es\\caf\x82.txt"),
                          &full),
            0);
  EXPECT_EQ(Text(full),
            "C:\\DONN\x82"
            "ES\\CAF\x82.TXT");
  // A working directory DOS cannot name gives no DOS path.
  HostView euro({{'C', c_.path(), {"€"}}});
  EXPECT_EQ(euro.GetCurrentDir(&full), platform::kPathNotFound);
  EXPECT_EQ(euro.FullPath(Short("LIB.TFL"), &full), platform::kPathNotFound);
  // Only the way back to DOS text needs a DOS spelling of the current directory. Resolving a
  // relative name uses the host's components and still works.
  EXPECT_EQ(euro.HostPath(Short("LIB.TFL")), c_.Sub("€/LIB.TFL"));
}

TEST_F(HostViewTest, SearchSeesWhatChangedSinceTheLastOne) {
  WriteFile(c_.Sub("one"), "");
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"ONE"}));
  // ForgetListings is not called anywhere in this test: a new search has to see the host's change
  // by itself.
  WriteFile(c_.Sub("two"), "");
  FileHandle h;
  ASSERT_EQ(dos_.Create(Short("Three"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"ONE", "THREE", "TWO"}));
  // A name made behind the view's back after a listing is still found.
  WriteFile(c_.Sub("late.txt"), "x");
  // LATE.TXT came after the listing above, so a miss in the cached names must not be taken as the
  // final answer.
  ASSERT_EQ(dos_.Open(Short("LATE.TXT"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  fs::remove(c_.Sub("one"));
  WriteFile(c_.Sub("One"), "");
  // The last listing knew this file as one, and the host now has One. Opening by the old spelling
  // would fail, so the folder must be read again.
  ASSERT_EQ(dos_.Open(Short("one"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
}

TEST_F(HostViewTest, TenThousandFilesListAndOpenQuickly) {
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    WriteFile(c_.Sub("file" + std::to_string(i) + ".txt"), "");
  }
  // The clock starts after the files are made, so that only the listing and the opens are timed.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> names = List("*.*");
  ASSERT_EQ(names.size(), static_cast<size_t>(kFiles));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Every open resolves a name in this one folder. Reading the folder again each time would go
  // over 10,000 times 10,000 entries, 100 million in all, and the limit of 5000 ms guards against
  // that.
  for (const std::string& name : names) {
    FileHandle h;
    ASSERT_EQ(dos_.Open(Short(name), Access::kRead, &h), 0) << name;
    ASSERT_EQ(dos_.Close(h), 0);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
}

TEST_F(HostViewTest, FilesReadWriteSeekAndClose) {
  FileHandle h = platform::kNoHandle;
  ASSERT_EQ(dos_.Create(Short("Data.Bin"), &h), 0);
  EXPECT_TRUE(Exists(c_.Sub("DATA.BIN")));
  EXPECT_EQ(dos_.OpenHandleCount(), 1);
  uint16_t n = 0;
  ASSERT_EQ(dos_.Write(h, "hello world", 11, &n), 0);
  EXPECT_EQ(n, 11);
  int32_t pos = -1;
  // From offset 6 the next read gives the five bytes "world" and ends at 11, so the later seek of
  // -5 from the current position is at 6 again. That Read works here also shows that Create gives
  // a handle for both reading and writing.
  ASSERT_EQ(dos_.Seek(h, SeekFrom::kStart, 6, &pos), 0);
  EXPECT_EQ(pos, 6);
  char buf[32] = {};
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_EQ(dos_.Seek(h, SeekFrom::kCurrent, -5, &pos), 0);
  EXPECT_EQ(pos, 6);
  ASSERT_EQ(dos_.Seek(h, SeekFrom::kEnd, 0, &pos), 0);
  EXPECT_EQ(pos, 11);
  EXPECT_EQ(dos_.Commit(h), 0);
  EXPECT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(dos_.OpenHandleCount(), 0);
  EXPECT_EQ(ReadFile(c_.Sub("DATA.BIN")), "hello world");

  // The mode of a new file is 0644 less the umask.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so the first call sets 0 and this one puts the old value
  // back at once.
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(c_.Sub("DATA.BIN").c_str(), &st), 0);
  // With a umask of 022 this is 0644, with 077 it is 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);

  // Create over an existing name in other case truncates that file.
  fs::rename(c_.Sub("DATA.BIN"), c_.Sub("Data.Bin"));
  dos_.ForgetListings();
  ASSERT_EQ(dos_.Create(Short("DATA.BIN"), &h), 0);
  ASSERT_EQ(dos_.Write(h, "new", 3, &n), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  // The old text was 11 bytes long; had the file not been emptied, "lo world" would still follow
  // "new".
  EXPECT_EQ(ReadFile(c_.Sub("Data.Bin")), "new");
  EXPECT_FALSE(Exists(c_.Sub("DATA.BIN")));

  ASSERT_EQ(dos_.Open(Short("data.bin"), Access::kRead, &h), 0);
  // The refused write must not move the position either: the read after it still gives the file
  // from its first byte.
  EXPECT_EQ(dos_.Write(h, "x", 1, &n), platform::kAccessDenied);
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "new");
  // At the end of the file a read succeeds with a count of 0, as DOS has no separate error for it.
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(dos_.Close(h), 0);

  // Opening for reading and writing keeps the content, unlike Create: one byte written at the
  // start turns new into New.
  ASSERT_EQ(dos_.Open(Short("data.bin"), Access::kReadWrite, &h), 0);
  ASSERT_EQ(dos_.Write(h, "N", 1, &n), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(ReadFile(c_.Sub("Data.Bin")), "New");
}

TEST_F(HostViewTest, InvalidHandlesAreRefused) {
  FileHandle h;
  ASSERT_EQ(dos_.Create(Short("f"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  char buf[4];
  // Starts as 7 so that the check for 0 shows the refused Read clearing the count.
  uint16_t n = 7;
  int32_t pos;
  // h was a good handle until the Close above, so its slot must not answer any more; the other
  // numbers have no open file behind them.
  for (FileHandle bad : {h, FileHandle{0}, FileHandle{-1}, FileHandle{4}, FileHandle{999}}) {
    EXPECT_EQ(dos_.Read(bad, buf, 4, &n), platform::kInvalidHandle);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dos_.Write(bad, buf, 4, &n), platform::kInvalidHandle);
    EXPECT_EQ(dos_.Seek(bad, SeekFrom::kStart, 0, &pos), platform::kInvalidHandle);
    EXPECT_EQ(dos_.Commit(bad), platform::kInvalidHandle);
    EXPECT_EQ(dos_.Close(bad), platform::kInvalidHandle);
  }
}

TEST_F(HostViewEntries, ReadOnlyAndSpecialEntriesAreRefused) {
  FileHandle h = 123;
  // Read-only: readable, never written, truncated or deleted (root included).
  ASSERT_EQ(dos_.Open(Short("RO.TXT"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  // The first word picks the call and the rest is the DOS path. A trailing separator makes the
  // path wrong for a file even when that file exists, as in MIXED.TXT\, and a root is refused like
  // any directory.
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
    const size_t space = what.find(' ');
    const std::string op = what.substr(0, space);
    const Str255 path = Short(what.substr(space + 1));
    DosError err = 0;
    // Put back for each row, so that a kNoHandle left by the row before cannot pass for this
    // one's.
    h = 123;
    // A word that matched none of the four would leave err at 0, and since every row expects an
    // error, a misspelled one fails.
    if (op == "read") err = dos_.Open(path, Access::kRead, &h);
    if (op == "write") err = dos_.Open(path, Access::kReadWrite, &h);
    if (op == "create") err = dos_.Create(path, &h);
    if (op == "delete") err = dos_.Delete(path);
    EXPECT_EQ(err, c.err) << what;
    if (op != "delete") {
      EXPECT_EQ(h, platform::kNoHandle) << what;
    }
  }
  // The host is checked as well as the answers: a refusal that came after a handle was taken, a
  // file emptied or a name made would show here.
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
  // The target of the deleted link must still be there for this to succeed.
  EXPECT_EQ(dos_.Delete(Short("mixed.TXT")), 0);
  EXPECT_FALSE(Exists(c_.Sub("MiXed.Txt")));
  EXPECT_EQ(dos_.Delete(Short("mixed.TXT")), platform::kFileNotFound);
  // The link is an entry of its own for Delete, which looks with lstat, so it goes although
  // nothing stands behind it.
  EXPECT_EQ(dos_.Delete(Short("dangling")), 0);
}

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
  // Kept open through all the cases: it makes this file one the view is reading, which the last
  // two rows rely on.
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
      // remove_all takes away a link itself and not what it leads to, so the victim and the file
      // being read outlast the cleaning.
      fs::remove_all(at);
      dos_.ForgetListings();
      // When listed, the entry stands before the view reads the folder afresh. When not, the Open
      // below fails and leaves the view with a listing that lacks AT; only then is the entry made,
      // so Create meets something its listing does not know.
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
        // lstat and not stat: a link that was followed and written through would look like a
        // regular file to stat.
        ASSERT_EQ(lstat(at.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // One name only: for the hard link row this shows that Create broke away from the victim's
        // file instead of emptying it under both names.
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(ReadFile(at), "new");
      } else {
        EXPECT_EQ(h, platform::kNoHandle);
      }
      // Checked for every row, the refused ones too, as no case may touch these files.
      EXPECT_EQ(ReadFile(d_.Sub("away/victim")), "victim");
      EXPECT_FALSE(Exists(d_.Sub("away/made")));
      EXPECT_EQ(ReadFile(c_.Sub("reading")), "being read");
    }
  }
  // The file being read itself, under another name that is its only one.
  fs::remove_all(c_.Sub("AT"));
  // Now the file has a single name and no link is involved, so the refusal has to come from
  // knowing the file itself as open for reading.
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
  // A path that leads to nothing, or to a directory, is an answer of false and not an error: every
  // row expects the call to succeed.
  const struct {
    const char* path;
    bool same;
  } kCases[] = {
      {"LIB.TFL", true}, {"lib.tfl", true},         {"SOFT", true},
      {"HARD", true},    {"HERE\\LIB.TFL", true},   {"OTHER", false},
      {"NONE", false},   {"NODIR\\LIB.TFL", false}, {"C:\\", false},
  };
  for (const auto& c : kCases) {
    // Starts as the opposite of the answer, so an output that was not written fails the row.
    bool same = !c.same;
    EXPECT_EQ(dos_.SameFile(Short(c.path), lib, &same), 0) << c.path;
    EXPECT_EQ(same, c.same) << c.path;
  }
  bool same = false;
  // The path is good and only the handle is not: with no open file to compare with, this is an
  // error and not false.
  EXPECT_EQ(dos_.SameFile(Short("LIB.TFL"), 99, &same), platform::kInvalidHandle);
  // The file a search returns is known at once, links followed.
  FindEntry e;
  ASSERT_EQ(dos_.FindFirst(Short("SOFT"), 0, &e), 0);
  EXPECT_EQ(dos_.SameFile(Short("SOFT"), lib, &same), 0);
  EXPECT_TRUE(same);
  EXPECT_EQ(dos_.Close(lib), 0);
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
  // For these three only some failure is asked for, not a particular error; what matters is that
  // the checks below find the entries in place.
  EXPECT_NE(dos_.RemoveDir(Short("FILE")), platform::kOk);
  EXPECT_NE(dos_.RemoveDir(Short("LINK")), platform::kOk);
  EXPECT_NE(dos_.RemoveDir(Short("MISSING")), platform::kOk);
  EXPECT_EQ(dos_.RemoveDir(Short("EMPTY")), platform::kOk);
  EXPECT_FALSE(Exists(c_.Sub("empty")));
  EXPECT_EQ(ReadFile(c_.Sub("full/KEEP.TXT")), "kept");
  EXPECT_EQ(ReadFile(c_.Sub("file")), "a file");
  // Both the link and the folder it leads to must outlast the refused call.
  EXPECT_TRUE(fs::is_directory(d_.Sub("far")));
  EXPECT_TRUE(fs::is_symlink(c_.Sub("link")));

  ASSERT_EQ(dos_.MakeDir(Short("SIDE.$$$")), platform::kOk);
  FileHandle h;
  ASSERT_EQ(dos_.CreateNew(Short("SIDE.$$$\\LIB.TFL"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  // The file is closed but still held at this point. The rename moves it out of its folder, and
  // RemoveDir below succeeds only if nothing stays behind there.
  ASSERT_EQ(dos_.Replace(Short("SIDE.$$$\\LIB.TFL"), Short("LIB.TFL")), 0);
  EXPECT_TRUE(Exists(c_.Sub("LIB.TFL")));
  EXPECT_EQ(dos_.RemoveDir(Short("SIDE.$$$")), platform::kOk);
  // A folder another process removed and made again is found afresh.
  ASSERT_EQ(dos_.MakeDir(Short("SIDE.$$$")), platform::kOk);
  ASSERT_EQ(dos_.CreateNew(Short("SIDE.$$$\\A.TMP"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  ASSERT_EQ(dos_.Delete(Short("SIDE.$$$\\A.TMP")), 0);
  // Taken away behind the view's back, which may still keep a descriptor and a listing of this
  // folder.
  fs::remove(c_.Sub("SIDE.$$$"));
  // A file cannot be made through a descriptor of a folder that is gone: openat says ENOENT.
  // CreateNew then drops what it kept for that path and answers path not found, so the next call
  // looks the folder up again and finds the new one.
  EXPECT_EQ(dos_.CreateNew(Short("SIDE.$$$\\B.TMP"), &h), platform::kPathNotFound);
  fs::create_directory(c_.Sub("SIDE.$$$"));
  ASSERT_EQ(dos_.CreateNew(Short("SIDE.$$$\\B.TMP"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_TRUE(Exists(c_.Sub("SIDE.$$$/B.TMP")));
}

// A new file is made only where nothing stands, never through a link, and
// it stays this view's own until it is replaced or deleted: another view
// (another run) cannot delete it, even after its handle is closed, while a
// leftover nobody holds is deleted.
TEST_F(HostViewTest, CreateNewIsExclusiveAndHeldUntilReplacedOrDeleted) {
  WriteFile(c_.Sub("file"), "old");
  fs::create_symlink(d_.Sub("victim"), c_.Sub("link"));
  fs::create_directory(c_.Sub("dir"));
  // O_EXCL refuses any entry at the name, a dangling link included. The link here leads to a
  // victim that does not exist, so following it would show as a new file on the other drive.
  for (const char* taken : {"FILE", "LINK", "DIR"}) {
    FileHandle h = 123;
    EXPECT_EQ(dos_.CreateNew(Short(taken), &h), platform::kFileExists) << taken;
    EXPECT_EQ(h, platform::kNoHandle);
  }
  EXPECT_FALSE(Exists(d_.Sub("victim")));
  EXPECT_EQ(ReadFile(c_.Sub("file")), "old");

  // Stands for another run within one process. That works because an flock lock belongs to the
  // opened description and not to the process, so the two views' descriptors conflict as those of
  // two programs would.
  HostView other({{'C', c_.path(), {}}});
  FileHandle h;
  ASSERT_EQ(dos_.CreateNew(Short("TEMP.$$$"), &h), 0);
  uint16_t n = 0;
  ASSERT_EQ(dos_.Write(h, "new", 3, &n), 0);
  // The other view opens the file, cannot get the lock, and does not know the file as one of its
  // own open files, so it reports a sharing violation and leaves it in place.
  EXPECT_EQ(other.Delete(Short("TEMP.$$$")), platform::kSharingViolation);
  ASSERT_EQ(dos_.Close(h), 0);
  // The DOS handle is closed, but the lock lasts until the file is replaced or deleted.
  EXPECT_EQ(other.Delete(Short("TEMP.$$$")), platform::kSharingViolation);
  ASSERT_EQ(dos_.Replace(Short("TEMP.$$$"), Short("FILE")), 0);
  EXPECT_EQ(ReadFile(c_.Sub("file")), "new");
  // Once in place it is nobody's: the other view may take it away.
  ASSERT_EQ(dos_.CreateNew(Short("TEMP.$$$"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  // The view that made the file finds it among its held files by device and inode, and so removes
  // it without asking for the lock.
  ASSERT_EQ(dos_.Delete(Short("TEMP.$$$")), 0);
  EXPECT_FALSE(Exists(c_.Sub("TEMP.$$$")));
  // A view that ends without deleting its file leaves a leftover that no
  // one holds.
  {
    // The view's end gives up its held file and closes the descriptor that had the lock, but does
    // not remove the file from the folder.
    HostView ended({{'C', c_.path(), {}}});
    ASSERT_EQ(ended.CreateNew(Short("LEFT.$$$"), &h), 0);
  }
  EXPECT_EQ(other.Delete(Short("LEFT.$$$")), 0);
  // This counts the handles of dos_ only; the one that ended left open went with that view.
  EXPECT_EQ(dos_.OpenHandleCount(), 0);
}

TEST_F(HostViewTest, ReplacePutsOneFileInThePlaceOfAnother) {
  WriteFile(c_.Sub("Lib.tfl"), "old");
  WriteFile(c_.Sub("lib.tmp"), "new");
  // The target is matched as the host spells it, so the new content stands under Lib.tfl and no
  // second LIB.TFL appears beside it.
  EXPECT_EQ(dos_.Replace(Short("LIB.TMP"), Short("LIB.TFL")), 0);
  EXPECT_EQ(ReadFile(c_.Sub("Lib.tfl")), "new");
  EXPECT_FALSE(Exists(c_.Sub("lib.tmp")));
  EXPECT_FALSE(Exists(c_.Sub("LIB.TFL")));
  // The view has to keep its listing right after its own rename: the source name is gone without a
  // call to ForgetListings.
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"LIB.TFL"}));

  WriteFile(c_.Sub("a.tmp"), "a");
  // With nothing to replace, the target is a new name and is made in upper case.
  EXPECT_EQ(dos_.Replace(Short("A.TMP"), Short("Fresh.Tfl")), 0);
  EXPECT_EQ(ReadFile(c_.Sub("FRESH.TFL")), "a");

  WriteFile(c_.Sub("b.tmp"), "b");
  chmod(c_.Sub("Lib.tfl").c_str(), 0444);
  // A rename on the host asks for write access to the folder and not to the file replaced, so it
  // would go through; the refusal has to be the view's own check, made before anything moves.
  EXPECT_EQ(dos_.Replace(Short("B.TMP"), Short("LIB.TFL")), platform::kAccessDenied);
  EXPECT_EQ(ReadFile(c_.Sub("Lib.tfl")), "new");
  EXPECT_TRUE(Exists(c_.Sub("b.tmp")));
  // A missing source is file not found; a missing folder on the target's side is path not found.
  EXPECT_EQ(dos_.Replace(Short("NONE.TMP"), Short("X.TFL")), platform::kFileNotFound);
  EXPECT_EQ(dos_.Replace(Short("B.TMP"), Short("NODIR\\X.TFL")), platform::kPathNotFound);
}

// Small or large, a write on a full disk tells it at once, as a short count:
// nothing is held back for a later call to report.
TEST_F(HostViewTest, AShortWriteReportsTheBytesThatFit) {
  // Both sizes are larger than the limit of 10 bytes set below, so the first write is cut short in
  // either case.
  for (const uint16_t size : {16, 600}) {
    SCOPED_TRACE(size);
    fs::remove(c_.Sub("FULL"));
    FileHandle h;
    ASSERT_EQ(dos_.Create(Short("full"), &h), 0);
    // A file size limit stands in for a full disk.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with EFBIG instead, which DiskFull counts as a full disk.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so that the old value can be set again
    // without special rights.
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string bytes = Pattern(size, 1);
    uint16_t n = 0;
    const DosError first = dos_.Write(h, bytes.data(), size, &n);
    const uint16_t first_n = n;
    // Now the file stands at the limit and not one byte fits. The answer is still success, with a
    // count of 0: the short count is how a full disk is told.
    const DosError second = dos_.Write(h, bytes.data(), size, &n);
    const uint16_t second_n = n;
    // The limit and the handler are put back before the checks, so that neither the test's own
    // output nor later tests run under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(first_n, 10);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(second_n, 0);
    ASSERT_EQ(dos_.Close(h), 0);
    EXPECT_EQ(ReadFile(c_.Sub("FULL")), bytes.substr(0, 10));
  }
}

// One step of a file's life, made alike on a DOS handle and on a plain host
// descriptor: the handle's buffers must never show.
struct Step {
  // For a write, n is only the length; the bytes are made by SameAsHost. A commit does not use n.
  enum Kind { kWrite, kRead, kSeekStart, kSeekCurrent, kSeekEnd, kCommit } kind;
  int32_t n;  // bytes to write or read, or the seek offset
};

// What one step answered, in the same form from OnHost and OnDos, so that SameAsHost can compare
// them field by field. A commit leaves value at 0 and bytes empty.
struct Outcome {
  DosError err = 0;
  int64_t value = 0;  // bytes moved, or the position
  std::string bytes;  // what a read gave
};

// The reference side: does a step with plain system calls and gives the answer the view is
// expected to match.
Outcome OnHost(int fd, const Step& s, const std::string& data) {
  Outcome o;
  switch (s.kind) {
    case Step::kWrite: {
      size_t done = 0;
      // The host may take fewer bytes than asked, so the rest is offered again. A failure ends the
      // loop without an error number; the count alone tells it.
      while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      o.value = static_cast<int64_t>(done);
      break;
    }
    case Step::kRead: {
      std::string buf(static_cast<size_t>(s.n), '\0');
      const ssize_t n = read(fd, buf.data(), buf.size());
      if (n < 0) o.err = HostView::MapErrno(errno);
      o.value = n < 0 ? 0 : n;
      // The buffer is n bytes long whatever came, so it is cut to the bytes really read before the
      // comparison.
      o.bytes = buf.substr(0, static_cast<size_t>(o.value));
      break;
    }
    case Step::kSeekStart:
    case Step::kSeekCurrent:
    case Step::kSeekEnd: {
      // DOS's rule: the position is 32 bits, and every one of them can be
      // sought, also one before the start (it wraps round).
      const int whence = s.kind == Step::kSeekStart     ? SEEK_SET
                         : s.kind == Step::kSeekCurrent ? SEEK_CUR
                                                        : SEEK_END;
      // For the current position and the end, a seek of 0 gives the base. It may move the file to
      // its end, which does no harm, as the position is set below.
      const off_t base = whence == SEEK_SET ? 0 : lseek(fd, 0, whence);
      // Cut to 32 bits and then sought as a positive offset: at 10, a seek of -20 gives
      // 4294967286, far past the end, where lseek would refuse -10. As the signed 32-bit answer it
      // reads -10.
      const auto at = static_cast<uint32_t>(base + s.n);
      if (lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) o.err = HostView::MapErrno(errno);
      o.value = static_cast<int32_t>(at);
      break;
    }
    case Step::kCommit:
      if (fsync(fd) != 0) o.err = HostView::MapErrno(errno);
      break;
  }
  return o;
}

// The same step through the view. Lengths go through a 16-bit count, so a step may move at most
// 65535 bytes; the steps made here stay at 12000 or less.
Outcome OnDos(HostView* dos, FileHandle h, const Step& s, const std::string& data) {
  Outcome o;
  uint16_t n = 0;
  switch (s.kind) {
    case Step::kWrite:
      o.err = dos->Write(h, data.data(), static_cast<uint16_t>(data.size()), &n);
      o.value = n;
      break;
    case Step::kRead: {
      std::string buf(static_cast<size_t>(s.n), '\0');
      o.err = dos->Read(h, buf.data(), static_cast<uint16_t>(s.n), &n);
      o.value = n;
      o.bytes = buf.substr(0, n);
      break;
    }
    case Step::kSeekStart:
    case Step::kSeekCurrent:
    case Step::kSeekEnd: {
      const SeekFrom from = s.kind == Step::kSeekStart     ? SeekFrom::kStart
                            : s.kind == Step::kSeekCurrent ? SeekFrom::kCurrent
                                                           : SeekFrom::kEnd;
      int32_t at = -1;
      o.err = dos->Seek(h, from, s.n, &at);
      // A failed seek has no position to give, so -1 stands in its place whatever the call left in
      // at.
      o.value = o.err == 0 ? at : -1;
      break;
    }
    case Step::kCommit:
      o.err = dos->Commit(h);
      break;
  }
  return o;
}

class HostViewBuffers : public HostViewTest {
 protected:
  // Runs the steps on DOS.BIN through the view and on HOST.BIN directly,
  // both starting as `initial`; every answer and the final bytes must agree.
  ::testing::AssertionResult SameAsHost(const std::vector<Step>& steps,
                                        const std::string& initial) {
    WriteFile(c_.Sub("DOS.BIN"), initial);
    WriteFile(c_.Sub("HOST.BIN"), initial);
    // DOS.BIN may have been written afresh since the view last listed the folder.
    dos_.ForgetListings();
    FileHandle h = platform::kNoHandle;
    if (dos_.Open(Short("DOS.BIN"), Access::kReadWrite, &h) != 0) {
      return ::testing::AssertionFailure() << "cannot open DOS.BIN";
    }
    const int fd = open(c_.Sub("HOST.BIN").c_str(), O_RDWR);
    for (size_t i = 0; i < steps.size(); ++i) {
      // The number of the step is the seed, so two writes of one length differ and bytes that land
      // in the wrong place or in the wrong order show.
      const std::string data =
          steps[i].kind == Step::kWrite
              ? Pattern(static_cast<size_t>(steps[i].n), static_cast<unsigned>(i))
              : std::string();
      const Outcome want = OnHost(fd, steps[i], data);
      const Outcome got = OnDos(&dos_, h, steps[i], data);
      // The first step that differs ends the run, since later answers would only repeat the
      // damage. Both files are closed first, so that no handle is left for the next case.
      if (got.err != want.err || got.value != want.value || got.bytes != want.bytes) {
        close(fd);
        dos_.Close(h);
        return ::testing::AssertionFailure()
               << "step " << i << " (kind " << steps[i].kind << ", " << steps[i].n << "): error "
               << got.err << " value " << got.value << ", the host: error " << want.err << " value "
               << want.value << (got.bytes != want.bytes ? ", other bytes" : "");
      }
    }
    close(fd);
    // Close may report an error of its own, so its answer counts as well.
    if (const DosError err = dos_.Close(h)) {
      return ::testing::AssertionFailure() << "close: " << err;
    }
    // Finds wrong bytes that no read in the steps went over.
    if (ReadFile(c_.Sub("DOS.BIN")) != ReadFile(c_.Sub("HOST.BIN"))) {
      return ::testing::AssertionFailure() << "the files differ";
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(HostViewBuffers, SmallAndLargeTransfersAnswerAsTheHostDoes) {
  using K = Step::Kind;
  // The first three writes make 75 bytes and the 255 rounds of 13, 4 and 2 make 4845, so the small
  // fields end at 4920; the large write after them brings the file to 7920.
  std::vector<Step> index_twice = {{K::kWrite, 1}, {K::kWrite, 37}, {K::kWrite, 37}};
  for (int i = 0; i < 255; ++i) {
    index_twice.insert(index_twice.end(), {{K::kWrite, 13}, {K::kWrite, 4}, {K::kWrite, 2}});
  }
  index_twice.insert(index_twice.end(),
                     {{K::kSeekCurrent, 0}, {K::kWrite, 3000}, {K::kSeekCurrent, 0}});
  // A copy, as a vector's own elements may not be the source of an insert into it.
  const std::vector<Step> first_pass = index_twice;
  index_twice.push_back({K::kSeekStart, 0});
  // The last three steps, the 3000-byte write between its two position checks, are left out. The
  // second pass so writes the first 4920 bytes again with other bytes, and the 3000 behind them
  // must stay as they were.
  index_twice.insert(index_twice.end(), first_pass.begin(), first_pass.end() - 3);
  index_twice.push_back({K::kCommit, 0});

  std::vector<Step> many_small;
  for (int i = 0; i < 300; ++i) many_small.push_back({K::kWrite, 40});  // past one buffer
  // The writes above make 12000 bytes. The reads go from 8180 over 20, 511 and 512 bytes, so the
  // last position must be 9223.
  many_small.insert(many_small.end(), {{K::kSeekCurrent, 0},
                                       {K::kSeekStart, 8180},
                                       {K::kRead, 20},
                                       {K::kRead, 511},
                                       {K::kRead, 512},
                                       {K::kSeekCurrent, 0}});

  // The answers are not written down here, as OnHost gives them. In the third case the small reads
  // add up to 94, and from 8995 in a file of 9000 a read of 10 gives 5 bytes and the next one
  // none. In the case of seeks before the start, 10 - 20 is position -10 and a seek to 11 before
  // the end is -1; a read there succeeds with no bytes.
  const struct {
    const char* what;
    std::string initial;
    std::vector<Step> steps;
  } kCases[] = {
      {"the index written field by field, twice", "", index_twice},
      {"small writes past the buffer, read back", "", many_small},
      {"the index read field by field, then members",
       Pattern(9000, 7),
       {{K::kRead, 1},
        {K::kRead, 37},
        {K::kRead, 37},
        {K::kRead, 13},
        {K::kRead, 4},
        {K::kRead, 2},
        {K::kSeekCurrent, 0},
        {K::kRead, 3000},  // partly from what was read ahead
        {K::kSeekStart, 100},
        {K::kRead, 20},
        {K::kRead, 600},
        {K::kSeekStart, 94},
        {K::kRead, 5000},
        {K::kRead, 10},
        {K::kSeekStart, 8995},
        {K::kRead, 10},  // the end of the file
        {K::kRead, 10},
        {K::kSeekCurrent, 0}}},
      {"written bytes read back at once",
       "",
       {{K::kWrite, 5},
        {K::kWrite, 5},
        {K::kSeekStart, 0},
        {K::kRead, 10},
        {K::kRead, 3},
        {K::kWrite, 4},
        {K::kSeekEnd, 0},
        {K::kSeekStart, 2},
        {K::kRead, 20}}},
      {"a small write amid small reads",
       Pattern(2000, 3),
       {{K::kRead, 10},
        {K::kRead, 10},
        {K::kWrite, 5},
        {K::kSeekCurrent, 0},
        {K::kRead, 10},
        {K::kSeekStart, 0},
        {K::kRead, 30},
        {K::kWrite, 700},
        {K::kRead, 8},
        {K::kSeekCurrent, -8},
        {K::kRead, 8}}},
      {"a seek past the end, then a write",
       "abc",
       {{K::kWrite, 2},
        {K::kSeekStart, 10000},
        {K::kWrite, 3},
        {K::kSeekEnd, 0},
        {K::kSeekEnd, -5},
        {K::kRead, 10},
        {K::kSeekStart, 1},
        {K::kRead, 4}}},
      {"a seek before the start lands at its 32-bit position, where a read finds nothing",
       "",
       {{K::kWrite, 10},
        {K::kSeekCurrent, -20},
        {K::kSeekCurrent, 0},
        {K::kRead, 5},
        {K::kSeekEnd, -11},
        {K::kSeekStart, -1},
        {K::kRead, 5},
        {K::kSeekStart, 3},
        {K::kWrite, 1},
        {K::kSeekCurrent, 0}}},
      {"sizes around the threshold",
       Pattern(3000, 5),
       {{K::kWrite, 511},
        {K::kWrite, 512},
        {K::kWrite, 511},
        {K::kSeekCurrent, 0},
        {K::kSeekStart, 0},
        {K::kRead, 511},
        {K::kRead, 512},
        {K::kRead, 511},
        {K::kRead, 511},
        {K::kSeekCurrent, 0}}},
      {"nothing at all", "kept", {}},
  };
  for (const auto& c : kCases) {
    EXPECT_TRUE(SameAsHost(c.steps, c.initial)) << c.what;
  }
}

TEST_F(HostViewBuffers, RandomStepsAnswerAsTheHostDoes) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    // The generator depends on the seed alone, so the seed printed with a failure brings back the
    // same steps, given the same standard library.
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto size = [&]() {
      const int kind = pick(0, 9);
      // Six in ten sizes are 1 to 64, two in ten lie around 512, and two in ten run up to 12000,
      // so that small and large transfers follow each other often.
      return kind < 6 ? pick(1, 64) : kind < 8 ? pick(500, 530) : pick(600, 12000);
    };
    // Where the file stands, so that no seek wraps round to 4 GB, where the
    // next write would make a file of that size.
    int64_t length = pick(0, 10000);
    int64_t at = 0;
    std::vector<Step> steps;
    for (int i = 0; i < 60; ++i) {
      // Of twenty equal chances, writes have eight, reads six, seeks from the start and from the
      // current position two each, and a seek from the end and a commit one each.
      const int what = pick(0, 19);
      if (what < 8) {
        steps.push_back({Step::kWrite, size()});
        at += steps.back().n;
        length = std::max(length, at);
      } else if (what < 14) {
        steps.push_back({Step::kRead, size()});
        at = std::max(at, std::min(length, at + steps.back().n));
      } else if (what < 16) {
        // The position may lie past the end, so a later write can leave a gap, which must read as
        // zeros on both sides.
        steps.push_back({Step::kSeekStart, pick(0, 15000)});
        at = steps.back().n;
      } else if (what < 18) {
        // The offset is held at -at or above: with at = 100, a pick of -3000 becomes -100 and the
        // seek ends at 0.
        steps.push_back(
            {Step::kSeekCurrent, static_cast<int32_t>(std::max<int64_t>(-at, pick(-3000, 3000)))});
        at += steps.back().n;
      } else if (what < 19) {
        // Bounded in the same way by length, while up to 100 bytes past the end are allowed.
        steps.push_back(
            {Step::kSeekEnd, static_cast<int32_t>(std::max<int64_t>(-length, pick(-3000, 100)))});
        at = length + steps.back().n;
      } else {
        steps.push_back({Step::kCommit, 0});
      }
    }
    ASSERT_TRUE(SameAsHost(steps, Pattern(static_cast<size_t>(length), seed))) << "seed " << seed;
  }
}

TEST_F(HostViewTest, WrittenBytesAreOnTheHostAtOnce) {
  const struct {
    const char* what;
    // Done while "abc" waits in the handle; gives what DATA holds then.
    std::function<std::string(HostView*, FileHandle)> then;
  } kCases[] = {
      {"opened again",
       [](HostView* dos, FileHandle) {
         FileHandle r;
         char buf[8] = {};
         uint16_t n = 0;
         EXPECT_EQ(dos->Open(Short("DATA"), Access::kRead, &r), 0);
         EXPECT_EQ(dos->Read(r, buf, sizeof buf, &n), 0);
         EXPECT_EQ(dos->Close(r), 0);
         return std::string(buf, n);
       }},
      {"listed",
       [](HostView* dos, FileHandle) {
         FindEntry e;
         EXPECT_EQ(dos->FindFirst(Short("DATA"), 0, &e), 0);
         return std::to_string(e.size);
       }},
      {"replaced into another name",
       [this](HostView* dos, FileHandle) {
         // The file is renamed while its handle is still open; the descriptor follows the file, so
         // the Close after the case must still succeed.
         EXPECT_EQ(dos->Replace(Short("DATA"), Short("MOVED")), 0);
         return ReadFile(c_.Sub("MOVED"));
       }},
      {"deleted",
       [this](HostView* dos, FileHandle) {
         EXPECT_EQ(dos->Delete(Short("DATA")), 0);
         return std::string(Exists(c_.Sub("DATA")) ? "there" : "gone");
       }},
      {"asked for its position",
       [this](HostView* dos, FileHandle h) {
         int32_t at = 0;
         EXPECT_EQ(dos->Seek(h, SeekFrom::kCurrent, 0, &at), 0);
         EXPECT_EQ(at, 3);
         return ReadFile(c_.Sub("DATA"));
       }},
      {"committed",
       [this](HostView* dos, FileHandle h) {
         EXPECT_EQ(dos->Commit(h), 0);
         return ReadFile(c_.Sub("DATA"));
       }},
      {"created over (last: it is checked after the loop)",
       [this](HostView* dos, FileHandle) {
         FileHandle again;
         // A file this view has open for writing may be created over, unlike one it is reading: it
         // is emptied in place while the first handle stays open.
         EXPECT_EQ(dos->Create(Short("DATA"), &again), 0);
         EXPECT_EQ(dos->Close(again), 0);
         return "truncated:" + ReadFile(c_.Sub("DATA"));
       }},
  };
  // One answer for each row above, in the same order and taken by index, so a new case needs its
  // answer at the same place.
  const std::string kWant[] = {"abc", "3", "abc", "gone", "abc", "abc", "truncated:"};
  size_t i = 0;
  for (const auto& c : kCases) {
    // Each case may leave DATA, MOVED or neither, so both go before the next one starts.
    fs::remove(c_.Sub("DATA"));
    fs::remove(c_.Sub("MOVED"));
    dos_.ForgetListings();
    FileHandle h;
    ASSERT_EQ(dos_.Create(Short("DATA"), &h), 0);
    uint16_t n = 0;
    ASSERT_EQ(dos_.Write(h, "abc", 3, &n), 0);
    EXPECT_EQ(n, 3);
    // Nothing waits in the handle: a failure is told by the write itself.
    EXPECT_EQ(ReadFile(c_.Sub("DATA")), "abc") << c.what;
    EXPECT_EQ(c.then(&dos_, h), kWant[i++]) << c.what;
    EXPECT_EQ(dos_.Close(h), 0) << c.what;
  }
  EXPECT_EQ(ReadFile(c_.Sub("DATA")), "");  // truncated by the last case

  // The view's end closes what is still open.
  {
    // The handle is left open on purpose; only the view's destructor ends it.
    HostView scoped({{'C', c_.path(), {}}});
    FileHandle h;
    ASSERT_EQ(scoped.Create(Short("LEFT"), &h), 0);
    uint16_t n = 0;
    ASSERT_EQ(scoped.Write(h, "open", 4, &n), 0);
  }
  EXPECT_EQ(ReadFile(c_.Sub("LEFT")), "open");
}

TEST_F(HostViewTest, SearchLooksAtEachEntryWhenItsTurnComes) {
  WriteFile(c_.Sub("a.txt"), "1");
  WriteFile(c_.Sub("b.txt"), "22");
  WriteFile(c_.Sub("c.txt"), "333");
  WriteFile(c_.Sub("d.txt"), "4444");
  FindEntry e;
  ASSERT_EQ(dos_.FindFirst(Short("*.*"), 0, &e), 0);
  EXPECT_EQ(Text(e.name), "A.TXT");
  EXPECT_EQ(e.size, 1u);
  // Changed after the names were read, before they were returned.
  fs::remove(c_.Sub("b.txt"));
  // Two bytes longer than before, so the size that comes back tells whether the entry was looked
  // at early or late.
  WriteFile(c_.Sub("c.txt"), "55555");
  fs::remove(c_.Sub("d.txt"));
  fs::create_directory(c_.Sub("d.txt"));
  WriteFile(c_.Sub("e.txt"), "new");
  // b.txt is gone and is passed over without an error, so the next answer is C.TXT, with its size
  // at the time of this call.
  ASSERT_EQ(dos_.FindNext(&e), 0);
  EXPECT_EQ(Text(e.name), "C.TXT");
  EXPECT_EQ(e.size, 5u);
  // D.TXT is now a directory, which was not asked for; E.TXT came too late.
  EXPECT_EQ(dos_.FindNext(&e), platform::kNoMoreFiles);
}

TEST(HostViewErrno, MapsHostFailuresThroughOneTable) {
  // The DOS numbers are written out, so that the test fixes the values callers see and not just
  // the names of the constants. The last three rows have no line of their own in the table and
  // give the general failure, 31.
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

namespace hostview {
namespace {

// Out of file handles, a directory on the way cannot be listed. The walk must
// then fail: taking the name as spelled would make a second directory SUB
// beside sub (or TMP beside tmp at the host's root).
TEST(HostViewNoHandles, AnUnlistableDirectoryFailsTheWalkAndMakesNothing) {
  support::Scratch c;
  fs::create_directory(c.Sub("sub"));
  // The descriptor limit is lowered in a child, hard limit included, so that the test program
  // itself never runs under it.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HostView dos({{'C', c.path(), {}}});
    // dup gives the lowest free number, and closing it frees that number again. As the limit is
    // one above the highest number allowed, a limit of, say, 3 leaves 0 to 2 usable and lets
    // nothing new be opened.
    const int lowest_free = dup(0);
    close(lowest_free);
    const rlimit none{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    setrlimit(RLIMIT_NOFILE, &none);
    // The view must list the root to find sub, and opening the folder fails for want of a
    // descriptor. That error has to come out of the walk, as SUB taken for a missing name would be
    // made beside sub.
    const DosError made = dos.MakeDir(Short("C:\\SUB"));
    FileHandle h = -1;
    const DosError created = dos.Create(Short("C:\\SUB\\NEW.TXT"), &h);
    // The exit status carries the result to the parent. _exit runs no destructors and no exit
    // handlers, so the child does not act on the Scratch folder and test state it shares by copy
    // with the parent.
    _exit(made == platform::kTooManyOpenFiles && created == platform::kTooManyOpenFiles ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and counts as a failure too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Looked at from the parent, which has descriptors to spare: neither a second folder nor a file
  // may have been made, whatever the child answered.
  EXPECT_FALSE(Exists(c.Sub("SUB")));
  EXPECT_FALSE(Exists(c.Sub("sub/NEW.TXT")));
}

}  // namespace
}  // namespace hostview
