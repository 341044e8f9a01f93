// Links, second names and linked directories, met by the real program the
// way a hostile user would set them up: whatever stands where a run writes,
// nothing outside the place the user named changes, and the library being
// read or replaced is never damaged.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using support::Member;

using support::WriteFile;

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A plain file with one name and these bytes.
::testing::AssertionResult PlainFileHolds(const std::string& path, const std::string& bytes) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return ::testing::AssertionFailure() << path << " is missing";
  if (!S_ISREG(st.st_mode)) return ::testing::AssertionFailure() << path << " is no plain file";
  if (st.st_nlink != 1) {
    return ::testing::AssertionFailure() << path << " has " << st.st_nlink << " names";
  }
  const std::string now = support::ReadFile(path);
  if (now != bytes) return ::testing::AssertionFailure() << path << " holds \"" << now << "\"";
  return ::testing::AssertionSuccess();
}

// The entry of `dir` whose name is `name` in any case; `dir` + `name` when
// there is none.
std::string EntryFor(const std::string& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0) return e.path().string();
  }
  return dir + "/" + name;
}

using support::Show;

// Two folders side by side: `work`, where the program runs and the user
// points it, and `outside`, which no run may change.
class LinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    WriteFile(Outside("VICTIM.TXT"), "the victim's own bytes");
    WriteFile(Outside("VDIR/INNER.TXT"), "inner");
  }

  std::string Work(const std::string& rel) const { return scratch_.Sub("work/" + rel); }
  std::string Outside(const std::string& rel) const { return scratch_.Sub("outside/" + rel); }

  support::Result Run(std::vector<std::string> args, const std::string& keys = "") {
    support::RunOptions o;
    o.args = std::move(args);
    o.cwd = scratch_.Sub("work");
    o.stdin_bytes = keys;
    o.timeout_seconds = 20;
    support::Result r = support::RunProgram(o);
    EXPECT_FALSE(r.timed_out) << "the run blocked";
    return r;
  }

  support::Scratch scratch_{"/tmp/morvane-links_"};
};

// --- Extraction: what stands at a member's name, or on the way to it.

const std::vector<Member> kMembers = {
    {"A.TXT", "alpha, the first member"}, {"B.TXT", "member B"}, {"C.TXT", "gamma"}};

struct EntryCase {
  const char* name;
  // Puts it in place; `work` and `outside` are the two folders' host paths.
  std::function<void(const std::string& work, const std::string& outside)> make;
  // The library's file name (in work) and the directory argument.
  const char* lib = "LIB.TFL";
  const char* dir = "OUT";
  int exit_code;
  // The screen's last line: the closing line when empty; after an I/O
  // error report, its cause.
  std::string last_line;
  // Whether OUT/B.TXT is the member's plain file afterwards.
  bool member_written;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

const std::string kSelf = "Library entry 2 would overwrite the library itself: \"B.TXT\"";
const std::string kCannot = "Runtime error 103 at 0402:0002.";
// The line after that report: why B.TXT could not be made.
std::string CannotCreate(const std::string& why) {
  return "Cannot create OUT\\B.TXT: " + why + " (1 of 3 members extracted)";
}

const EntryCase kEntryCases[] = {
    {"SymbolicLinkToAnOutsideFile",
     [](const std::string& w, const std::string&) {
       fs::create_symlink("../../outside/VICTIM.TXT", w + "/OUT/B.TXT");
     },
     "LIB.TFL", "OUT", 0, "", true},
    {"LowerCaseLinkToAnOutsideFile",
     [](const std::string& w, const std::string&) {
       fs::create_symlink("../../outside/VICTIM.TXT", w + "/OUT/b.txt");
     },
     "LIB.TFL", "OUT", 0, "", true},
    {"HardLinkToAnOutsideFile",
     [](const std::string& w, const std::string& o) {
       ASSERT_EQ(link((o + "/VICTIM.TXT").c_str(), (w + "/OUT/B.TXT").c_str()), 0);
     },
     "LIB.TFL", "OUT", 0, "", true},
    {"DanglingLinkToOutside",
     [](const std::string& w, const std::string&) {
       fs::create_symlink("../../outside/MADE.TXT", w + "/OUT/B.TXT");
     },
     "LIB.TFL", "OUT", 0, "", true},
    {"LinkToAnOutsideDirectory",
     [](const std::string& w, const std::string&) {
       fs::create_directory_symlink("../../outside/VDIR", w + "/OUT/B.TXT");
     },
     "LIB.TFL", "OUT", 0, "", true},
    {"SymbolicLinkToTheLibrary",
     [](const std::string& w, const std::string&) {
       fs::create_symlink("../LIB.TFL", w + "/OUT/B.TXT");
     },
     "LIB.TFL", "OUT", 255, kSelf, false},
    {"HardLinkToTheLibrary",
     [](const std::string& w, const std::string&) {
       ASSERT_EQ(link((w + "/LIB.TFL").c_str(), (w + "/OUT/B.TXT").c_str()), 0);
     },
     "LIB.TFL", "OUT", 255, kSelf, false},
    // `ln -s . here`: the extraction path is the library's own folder, and
    // the library is named as member 2.
    {"LinkedDirectoryReachingTheLibrary",
     [](const std::string& w, const std::string&) {
       fs::create_directory_symlink(".", w + "/HERE");
       fs::rename(w + "/LIB.TFL", w + "/B.TXT");
     },
     "B.TXT", "HERE", 255, kSelf, false},
    {"Directory",
     [](const std::string& w, const std::string&) { fs::create_directory(w + "/OUT/B.TXT"); },
     "LIB.TFL", "OUT", 103, CannotCreate("a folder has that name"), false},
    {"Fifo",
     [](const std::string& w, const std::string&) {
       ASSERT_EQ(mkfifo((w + "/OUT/B.TXT").c_str(), 0644), 0);
     },
     "LIB.TFL", "OUT", 103, CannotCreate("access denied"), false},
    {"ReadOnlyFile",
     [](const std::string& w, const std::string&) {
       WriteFile(w + "/OUT/B.TXT", "read-only, kept");
       ASSERT_EQ(chmod((w + "/OUT/B.TXT").c_str(), 0444), 0);
     },
     "LIB.TFL", "OUT", 103, CannotCreate("access denied"), false},
    // Two entries answer to the name in any case: neither is a guess worth
    // writing through.
    {"PlainFileAndALinkThatDifferInCase",
     [](const std::string& w, const std::string&) {
       WriteFile(w + "/OUT/b.txt", "the plain one");
       fs::create_symlink("../../outside/VICTIM.TXT", w + "/OUT/B.TXT");
     },
     "LIB.TFL", "OUT", 103, CannotCreate("access denied"), false},
};

class ExtractOverEntryTest : public LinksTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ExtractOverEntryTest, NothingOutsideChangesAndTheLibraryStaysWhole) {
  const EntryCase& c = GetParam();
  const std::string library = support::LibraryImage("Links", "Tester", kMembers);
  WriteFile(Work("LIB.TFL"), library);
  fs::create_directories(Work("OUT"));
  c.make(Work(""), Outside(""));
  if (HasFatalFailure()) return;
  const support::Tree outside = support::Snapshot(Outside(""));
  const std::string out = std::string(c.dir) == "HERE" ? Work("") : Work("OUT");
  struct stat before;
  ASSERT_EQ(lstat(EntryFor(out, "B.TXT").c_str(), &before), 0);

  const support::Result r = Run({c.lib, c.dir, "-x"});
  EXPECT_EQ(r.exit_code, c.exit_code) << Show(r);
  const std::string closing =
      "3 files extracted successfully from library \"" + support::DosFormOf(Work(c.lib)) + "\"";
  EXPECT_EQ(support::LastLine(r), c.last_line.empty() ? closing : c.last_line) << Show(r);
  if (c.exit_code == 103) {
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[r.lines.size() - 2], kCannot) << Show(r);
  }

  // Nothing outside changed, and the library is byte for byte as it was.
  EXPECT_EQ(support::Changed(outside, support::Snapshot(Outside(""))), std::vector<std::string>{});
  EXPECT_EQ(support::ReadFile(Work(c.lib)), library);
  EXPECT_FALSE(fs::exists(Outside("MADE.TXT")));
  // The members before are complete; the one at the entry is the member's
  // own plain file, or the entry is left as it was.
  EXPECT_TRUE(PlainFileHolds(out + "/A.TXT", kMembers[0].data));
  const std::string b = EntryFor(out, "B.TXT");
  if (c.member_written) {
    EXPECT_TRUE(PlainFileHolds(b, kMembers[1].data));
    EXPECT_TRUE(PlainFileHolds(out + "/C.TXT", kMembers[2].data));
  } else {
    struct stat after;
    ASSERT_EQ(lstat(b.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(fs::exists(out + "/C.TXT"));
  }
}

INSTANTIATE_TEST_SUITE_P(Links, ExtractOverEntryTest, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Creation: links at the temporary's name, at the library's name, and
// among the files packed.

const std::vector<Member> kTexts = {{"A.TXT", "alpha"}, {"B.TXT", "beta"}};
const std::string kOld = support::LibraryImage("Old", "Me", {{"OLD.TXT", "old"}});
const std::string kNew = support::LibraryImage("Old", "Me", kTexts);

struct CreateCase {
  const char* name;
  std::function<void(const std::string& work, const std::string& outside)> make;
  const char* lib = "LIB";
  const char* dir = "TEXTS";
  // Where the new library must end up, relative to work.
  const char* written = "LIB.TFL";
  // Entries of work that must be symbolic links afterwards.
  std::vector<std::string> links;
  // The header typed, when there is no old library to take it from.
  const char* keys = "";
};

void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

const CreateCase kCreateCases[] = {
    {"TemporaryNameLinksOutside",
     [](const std::string& w, const std::string&) {
       fs::create_directory(w + "/" + side_names::kTemporaryFolder);
       fs::create_symlink("../../outside/VICTIM.TXT", w + "/" + support::TemporaryOf("LIB.TFL"));
     },
     "LIB",
     "TEXTS",
     "LIB.TFL",
     {}},
    {"TemporaryNameIsASecondNameOfAnOutsideFile",
     [](const std::string& w, const std::string& o) {
       fs::create_directory(w + "/" + side_names::kTemporaryFolder);
       ASSERT_EQ(
           link((o + "/VICTIM.TXT").c_str(), (w + "/" + support::TemporaryOf("LIB.TFL")).c_str()),
           0);
     },
     "LIB",
     "TEXTS",
     "LIB.TFL",
     {}},
    {"TemporaryNameLinksToADirectory",
     [](const std::string& w, const std::string&) {
       fs::create_directory(w + "/" + side_names::kTemporaryFolder);
       fs::create_directory_symlink("../../outside/VDIR",
                                    w + "/" + support::TemporaryOf("LIB.TFL"));
     },
     "LIB",
     "TEXTS",
     "LIB.TFL",
     {}},
    // The link stays a link; the file it leads to is replaced, its
    // temporary made beside it.
    {"LibraryNameIsALink",
     [](const std::string& w, const std::string&) {
       WriteFile(w + "/REAL/REAL.TFL", kOld);
       fs::remove(w + "/LIB.TFL");
       fs::create_symlink("REAL/REAL.TFL", w + "/LIB.TFL");
     },
     "LIB",
     "TEXTS",
     "REAL/REAL.TFL",
     {"LIB.TFL"}},
    // The packed folder is the library's own, through a link: neither the
    // library nor its temporary is packed.
    {"PackingALinkToTheLibrarysFolder",
     [](const std::string& w, const std::string&) {
       fs::rename(w + "/TEXTS/A.TXT", w + "/A.TXT");
       fs::rename(w + "/TEXTS/B.TXT", w + "/B.TXT");
       fs::remove(w + "/TEXTS");
       fs::create_directory_symlink(".", w + "/TEXTS");
     },
     "LIB",
     "TEXTS",
     "LIB.TFL",
     {"TEXTS"}},
    // A link planted at the name an interrupted DOS replace sets the old
    // library aside under, the library's own name free: never put in its
    // place (the library would lead outside from then on).
    {"BackupNameLinksOutsideTheLibrarysNameFree",
     [](const std::string& w, const std::string& o) {
       fs::remove(w + "/LIB.TFL");
       WriteFile(o + "/OLD.TFL", kOld);
       fs::create_directory(w + "/" + side_names::kBackupFolder);
       fs::create_symlink("../../outside/OLD.TFL", w + "/" + support::BackupOf("LIB.TFL"));
     },
     "LIB",
     "TEXTS",
     "LIB.TFL",
     {support::BackupOf("LIB.TFL")},
     "Old\nMe\n"},
    // Other names of the library among the files are the library too.
    {"SecondNamesOfTheLibraryAmongTheFiles",
     [](const std::string& w, const std::string&) {
       ASSERT_EQ(link((w + "/LIB.TFL").c_str(), (w + "/TEXTS/COPY.TFL").c_str()), 0);
       fs::create_symlink("../LIB.TFL", w + "/TEXTS/LINK.TFL");
     },
     "LIB",
     "TEXTS",
     "LIB.TFL",
     {}},
};

class CreateThroughLinksTest : public LinksTest,
                               public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateThroughLinksTest, WritesOnlyTheLibraryNamed) {
  const CreateCase& c = GetParam();
  WriteFile(Work("LIB.TFL"), kOld);
  for (const Member& m : kTexts) WriteFile(Work("TEXTS/" + m.name), m.data);
  c.make(Work(""), Outside(""));
  if (HasFatalFailure()) return;
  const support::Tree outside = support::Snapshot(Outside(""));

  const support::Result r = Run({c.lib, c.dir}, c.keys);
  ASSERT_EQ(r.exit_code, 0) << Show(r);
  EXPECT_EQ(support::LastLine(r), "Library \"" + support::DosFormOf(Work(c.written)) +
                                      "\" successfully created [2 files]");
  EXPECT_TRUE(PlainFileHolds(Work(c.written), kNew));
  EXPECT_EQ(support::Changed(outside, support::Snapshot(Outside(""))), std::vector<std::string>{});
  for (const std::string& l : c.links) EXPECT_TRUE(IsLink(Work(l))) << l;
  // No temporary is left anywhere.
  for (const auto& e : fs::recursive_directory_iterator(Work(""))) {
    EXPECT_NE(e.path().extension(), ".$$$") << "left " << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Links, CreateThroughLinksTest, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The directory argument, typed in any case, where a folder and a link
// elsewhere have names that differ only in case (out/ and OUT): the link is
// not taken for the folder meant, nor is the folder guessed; the run is
// refused as for a name that is no directory.

TEST_F(LinksTest, AFolderAndALinkThatDifferInCaseAreNeitherTaken) {
  WriteFile(Work("LIB.TFL"), support::LibraryImage("Links", "Tester", kMembers));
  fs::create_directories(Work("out"));
  fs::create_directory_symlink("../outside/VDIR", Work("OUT"));
  const support::Tree outside = support::Snapshot(Outside(""));
  const support::Tree work = support::Snapshot(Work(""));
  for (const auto& [args, refusal] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"LIB.TFL", "out", "-x"}, "Invalid directory name."},
           {{"LIB.TFL", "OUT", "-x"}, "Invalid directory name."},
           {{"LIB2", "out"}, "Specified path is not a directory."}}) {
    SCOPED_TRACE(args[1]);
    const support::Result r = Run(args);
    EXPECT_EQ(r.exit_code, 255) << Show(r);
    EXPECT_EQ(support::LastLine(r), refusal);
  }
  EXPECT_EQ(support::Changed(outside, support::Snapshot(Outside(""))), std::vector<std::string>{});
  EXPECT_EQ(support::Changed(work, support::Snapshot(Work(""))), std::vector<std::string>{});
}

}  // namespace
