// The host view's search and listings parts: find first and next in a fixed
// order over listings read once and kept up to date.
#include <functional>

#include "platform/hostview/host_view_test.h"

namespace hostview {
namespace {

TEST_F(HostViewEntries, SearchWithMaskZeroYieldsOrdinaryFilesOnly) {
  // RO.TXT is here though the search mask is 0: read-only alone does not keep a file out of a
  // search.
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"LINK_FILE", "MIXED.TXT", "RO.TXT"}));
  // The mask adds kinds to the ordinary files and does not filter them out, so MIXED.TXT and
  // RO.TXT stay in the list.
  EXPECT_EQ(
      List("C:\\*.*", platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory),
      (std::vector<std::string>{".HDIR", ".HIDDEN", "DANGLING", "FIFO", "LINK_DIR", "LINK_FILE",
                                "MIXED.TXT", "RO.TXT", "SUB"}));
  // .HDIR stays out: the directory bit alone brings in LINK_DIR and SUB, but not an entry that
  // needs a further bit.
  EXPECT_EQ(List("*.*", platform::kAttrDirectory),
            (std::vector<std::string>{"LINK_DIR", "LINK_FILE", "MIXED.TXT", "RO.TXT", "SUB"}));

  FindEntry e;
  // The drive letter, the forward slash and the lower case must all resolve, while the name comes
  // back in upper case.
  ASSERT_EQ(dos_.FindFirst(Short("c:/mixed.*"), 0, &e), 0);
  EXPECT_EQ(Text(e.name), "MIXED.TXT");
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.attr, 0);
  EXPECT_EQ(dos_.FindNext(&e), platform::kNoMoreFiles);
  // A search that has ended stays ended: asking again gives the same code and does not start over.
  EXPECT_EQ(dos_.FindNext(&e), platform::kNoMoreFiles);
  ASSERT_EQ(dos_.FindFirst(Short("RO.TXT"), 0, &e), 0);
  EXPECT_EQ(e.attr, platform::kAttrReadOnly);
}

TEST_F(HostViewTest, SearchMatchesWildcardsAndSortsByName) {
  // The mixed case shows that sorting goes by the upper-case name: '_' (0x5F) comes after 'Z'
  // (0x5A) but before 'a' (0x61), so _X.DAT is last only when folded upward.
  for (const char* name : {"b.txt", "A.TXT", "c", "_x.dat", "Zeta.doc", "a.c",
                           "a very long name.text", "arc.tar.gz"}) {
    WriteFile(c_.Sub(name), "");
  }
  fs::create_directory(c_.Sub("dir"));
  WriteFile(c_.Sub("dir/inner.txt"), "");
  const struct {
    const char* mask;
    // In the order the search must return them, since the vectors are compared element by element.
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
  // The code tells an existing folder without a match from a path that leads to no folder: a
  // missing one, a file used as one, or an unknown drive.
  EXPECT_EQ(dos_.FindFirst(Short("NONE.*"), 0, &e), platform::kNoMoreFiles);
  EXPECT_EQ(dos_.FindFirst(Short("MISSING\\*.*"), 0, &e), platform::kPathNotFound);
  EXPECT_EQ(dos_.FindFirst(Short("B.TXT\\*.*"), 0, &e), platform::kPathNotFound);
  EXPECT_EQ(dos_.FindFirst(Short("Q:\\*.*"), 0, &e), platform::kPathNotFound);
}

TEST_F(HostViewTest, SearchSeesWhatChangedSinceTheLastOne) {
  WriteFile(c_.Sub("one"), "");
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"ONE"}));
  WriteFile(c_.Sub("two"), "");
  FileHandle h;
  // THREE is made through the view and TWO straight on the host; the second listing must hold
  // both.
  ASSERT_EQ(dos_.Create(Short("Three"), &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"ONE", "THREE", "TWO"}));
  // A name made behind the view's back after a listing is still found.
  WriteFile(c_.Sub("late.txt"), "x");
  ASSERT_EQ(dos_.Open(Short("LATE.TXT"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  fs::remove(c_.Sub("one"));
  WriteFile(c_.Sub("One"), "");
  // The host spelling changed from "one" to "One", so on a case-sensitive host an open that kept
  // the old spelling would fail.
  ASSERT_EQ(dos_.Open(Short("one"), Access::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
}

TEST_F(HostViewTest, TheSameSearchAgainSeesWhatChangedBetween) {
  for (const char* name : {"b.txt", "a.txt", "c.txt"}) WriteFile(c_.Sub(name), "");
  FindEntry e;
  // The first name only, as a check for any file asks; then the whole list.
  ASSERT_EQ(dos_.FindFirst(Short("*.*"), 0, &e), 0);
  EXPECT_EQ(Text(e.name), "A.TXT");
  FileHandle h;
  const struct {
    const char* what;
    // Returns void because the ASSERT macros used in the last step can only leave a void function.
    std::function<void()> change;
    std::vector<std::string> names;
  } kSteps[] = {
      {"nothing", [] {}, {"A.TXT", "B.TXT", "C.TXT"}},
      {"a file added",
       [&] { WriteFile(c_.Sub("d.txt"), ""); },
       {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}},
      {"a file removed", [&] { fs::remove(c_.Sub("b.txt")); }, {"A.TXT", "C.TXT", "D.TXT"}},
      {"a file renamed",
       [&] { fs::rename(c_.Sub("c.txt"), c_.Sub("e.txt")); },
       {"A.TXT", "D.TXT", "E.TXT"}},
      {"a file become a folder",
       [&] {
         fs::remove(c_.Sub("d.txt"));
         fs::create_directory(c_.Sub("d.txt"));
       },
       {"A.TXT", "E.TXT"}},
      // The folder lists as it did, but the view's own listing changed.
      {"a file made here and removed behind the view's back",
       [&] {
         ASSERT_EQ(dos_.Create(Short("made.txt"), &h), 0);
         ASSERT_EQ(dos_.Close(h), 0);
         fs::remove(c_.Sub("MADE.TXT"));  // new names are made in upper case
       },
       {"A.TXT", "E.TXT"}},
  };
  // The steps build on each other: each expected list starts from the folder the step before left,
  // so their order matters.
  for (const auto& step : kSteps) {
    step.change();
    EXPECT_EQ(List("*.*"), step.names) << step.what;
  }
  EXPECT_EQ(dos_.Open(Short("MADE.TXT"), Access::kRead, &h), platform::kFileNotFound);
  // D.TXT was absent above only because it is now a directory; asking for directories brings it
  // back.
  EXPECT_EQ(List("*.*", platform::kAttrDirectory),
            (std::vector<std::string>{"A.TXT", "D.TXT", "E.TXT"}));
}

TEST_F(HostViewTest, TenThousandFilesListAndOpenQuickly) {
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    WriteFile(c_.Sub("file" + std::to_string(i) + ".txt"), "");
  }
  // The clock starts after the files are written, so the limit covers one listing and 10000 opens.
  // Scanning the whole folder for each open would look at up to 10000 x 10000 = 100 million
  // entries.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> names = List("*.*");
  ASSERT_EQ(names.size(), static_cast<size_t>(kFiles));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const std::string& name : names) {
    FileHandle h;
    ASSERT_EQ(dos_.Open(Short(name), Access::kRead, &h), 0) << name;
    ASSERT_EQ(dos_.Close(h), 0);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
}

TEST_F(HostViewTest, SearchLooksAtEachEntryWhenItsTurnComes) {
  WriteFile(c_.Sub("a.txt"), "1");
  WriteFile(c_.Sub("b.txt"), "22");
  WriteFile(c_.Sub("c.txt"), "333");
  WriteFile(c_.Sub("d.txt"), "4444");
  FindEntry e;
  // This call settles which names the search will visit; the size and kind of each are looked at
  // later.
  ASSERT_EQ(dos_.FindFirst(Short("*.*"), 0, &e), 0);
  EXPECT_EQ(Text(e.name), "A.TXT");
  EXPECT_EQ(e.size, 1u);
  // Changed after the names were read, before they were returned.
  fs::remove(c_.Sub("b.txt"));
  WriteFile(c_.Sub("c.txt"), "55555");
  fs::remove(c_.Sub("d.txt"));
  fs::create_directory(c_.Sub("d.txt"));
  WriteFile(c_.Sub("e.txt"), "new");
  // B.TXT is gone and is skipped without an error, and C.TXT reports its new 5 bytes, not the 3 it
  // had when the search began.
  ASSERT_EQ(dos_.FindNext(&e), 0);
  EXPECT_EQ(Text(e.name), "C.TXT");
  EXPECT_EQ(e.size, 5u);
  // D.TXT is now a directory, which was not asked for; E.TXT came too late.
  EXPECT_EQ(dos_.FindNext(&e), platform::kNoMoreFiles);
}

}  // namespace
}  // namespace hostview
