// Whole-program runs of library creation: every library is checked byte by
// byte against one built here, together with the exit code, the screen as
// printed, and what else changed in the folders.
#include <ctype.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "support/short_text.h"
#include "tool/version.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // DOS name -> bytes

// A case's working folder.
class Scratch : public support::Scratch {
 public:
  Scratch() : support::Scratch("/tmp/morvane-create_") {}
};

using support::WriteFile;

std::string Pattern(size_t size, int seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i)
    s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
  return s;
}

std::string Rule() {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";
  return rule;
}

// A field whose bytes behind the text are not zero, as a library written by
// another tool (or by an earlier version of this one) may have them.
std::string DirtyField(const std::string& text) {
  std::string field(37, 'Z');
  field[0] = static_cast<char>(text.size());
  field.replace(1, text.size(), text);
  return field;
}

// A library with the given header fields (37 bytes each) and members.
std::string Image(const std::string& description_field, const std::string& author_field,
                  const std::vector<support::Member>& members) {
  std::string lib = support::LibraryImage("", "", members);
  lib.replace(1, 37, description_field);
  lib.replace(38, 37, author_field);
  return lib;
}

// `lib` must hold `count` members, each one of `files` and none twice, and
// be byte for byte the library built here from them. The members' order is
// the directory's, which the test cannot know beforehand, so it is taken from
// the library's own index; everything else is computed here.
void ExpectLibrary(const std::string& lib, const std::string& description_field,
                   const std::string& author_field, const Files& files, size_t count) {
  support::LibraryView view;
  ASSERT_TRUE(support::ReadLibraryImage(lib, &view)) << "not a library, " << lib.size() << " bytes";
  ASSERT_EQ(view.members.size(), count);
  std::set<std::string> seen;
  std::vector<support::Member> members;
  for (const support::Member& m : view.members) {
    ASSERT_EQ(files.count(m.name), 1u) << m.name << " was not to be packed";
    ASSERT_TRUE(seen.insert(m.name).second) << m.name << " packed twice";
    members.push_back({m.name, files.at(m.name)});
  }
  EXPECT_EQ(lib, Image(description_field, author_field, members));
}

using support::RunIn;

// The screen below the banner and its rule.
std::vector<std::string> Screen(const support::Result& r) {
  EXPECT_GE(r.lines.size(), 3u);
  if (r.lines.size() < 3) return {};
  EXPECT_EQ(r.lines[0], "-- " MORVANE_TITLE);
  EXPECT_EQ(r.lines[2], Rule());
  return std::vector<std::string>(r.lines.begin() + 3, r.lines.end());
}

std::string Closing(const Scratch& s, const std::string& lib, size_t count) {
  return "Library \"" + s.Dos() + "\\" + lib + "\" successfully created [" + std::to_string(count) +
         " files]";
}

// --- Packing: which files go in, and how.

struct PackCase {
  const char* name;
  // Fills the folder to pack; returns the files that must be packed.
  std::function<Files(const std::string& dir)> make;
  size_t count;
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

Files Numbered(const std::string& dir, int n) {
  Files files;
  for (int i = 1; i <= n; ++i) {
    char name[16];
    snprintf(name, sizeof name, "F%03d.TXT", i);
    files[name] = "file " + std::to_string(i) + "\r\n";
    WriteFile(dir + "/" + name, files[name]);
  }
  return files;
}

const PackCase kPackCases[] = {
    {"OneFile",
     [](const std::string& dir) {
       WriteFile(dir + "/A.TXT", "hello\r\n");
       return Files{{"A.TXT", "hello\r\n"}};
     },
     1},
    {"EmptyFile",
     [](const std::string& dir) {
       WriteFile(dir + "/EMPTY.TXT", "");
       return Files{{"EMPTY.TXT", ""}};
     },
     1},
    {"Exactly20000Bytes",
     [](const std::string& dir) {
       WriteFile(dir + "/BIG.TXT", Pattern(20000, 3));
       WriteFile(dir + "/SMALL.TXT", "s");
       return Files{{"BIG.TXT", Pattern(20000, 3)}, {"SMALL.TXT", "s"}};
     },
     2},
    {"LowerCaseAndNoExtension",
     [](const std::string& dir) {
       WriteFile(dir + "/notes", "n");
       WriteFile(dir + "/readme.txt", "r");
       return Files{{"NOTES", "n"}, {"README.TXT", "r"}};
     },
     2},
    {"HiddenSystemAndSubdirectoryLeftOut",
     [](const std::string& dir) {
       WriteFile(dir + "/A.TXT", "a");
       WriteFile(dir + "/.HIDDEN", "h");
       EXPECT_EQ(mkfifo((dir + "/PIPE.TXT").c_str(), 0644), 0);
       WriteFile(dir + "/SUB/INNER.TXT", "i");
       return Files{{"A.TXT", "a"}};
     },
     1},
    {"ReadOnlyMember",
     [](const std::string& dir) {
       WriteFile(dir + "/RO.TXT", "read only");
       chmod((dir + "/RO.TXT").c_str(), 0444);
       WriteFile(dir + "/RW.TXT", "read write");
       return Files{{"RO.TXT", "read only"}, {"RW.TXT", "read write"}};
     },
     2},
    {"Files255", [](const std::string& dir) { return Numbered(dir, 255); }, 255},
};

class PackTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackTest, PacksThePlainFilesOfTheDirectory) {
  const PackCase& c = GetParam();
  Scratch s;
  fs::create_directories(s.Sub("texts"));
  const Files files = c.make(s.Sub("texts"));
  const support::Tree before = support::Snapshot(s.path());

  const support::Result r = RunIn(s, {"lib", "texts"}, "Desc\nAuthor\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Screen(r), (std::vector<std::string>{
                           "Library filename: " + s.Dos() + "\\LIB.TFL",
                           "        filespec: TEXTS\\*.*",
                           "",
                           "Enter library description: Desc",
                           "     Enter library author: Author",
                           "",
                           Closing(s, "LIB.TFL", c.count),
                       }));
  // The library is new; nothing else changed, no temporary is left.
  EXPECT_EQ(support::Changed(before, support::Snapshot(s.path())),
            std::vector<std::string>{"+LIB.TFL"});
  ExpectLibrary(support::ReadFile(s.Sub("LIB.TFL")), support::TextField("Desc", 36),
                support::TextField("Author", 36), files, c.count);
}

INSTANTIATE_TEST_SUITE_P(Create, PackTest, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The header: reused from the old library, or typed anew.

struct HeaderCase {
  const char* name;
  // The old library's header fields; none when there is no old library.
  std::optional<std::pair<std::string, std::string>> old;
  std::vector<std::string> extra_args;
  std::optional<std::string> input;
  std::vector<std::string> header_lines;
  std::string description_field, author_field;
  const char* dir = "texts";
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

const std::string kReuseLine =
    "Previous library existed; header information loaded (-r command not specified)";

// Whatever the old fields held behind their texts, the new library has
// zeros there: no old text survives a rewrite.
const HeaderCase kHeaderCases[] = {
    {"ReusedWithEmptyAuthor",
     std::make_pair(DirtyField("Old desc"), DirtyField("")),
     {},
     std::nullopt,
     {kReuseLine, "", "Library description: Old desc", "     Library author:"},
     support::TextField("Old desc", 36),
     support::TextField("", 36)},
    {"NewWithDashR",
     std::make_pair(DirtyField("Old library"), DirtyField("Old author")),
     {"-r"},
     "New\nMe\n",
     {"Enter library description: New", "     Enter library author: Me"},
     support::TextField("New", 36),
     support::TextField("Me", 36)},
    {"NewWithSlashR",
     std::make_pair(support::TextField("Old library", 36), support::TextField("Old author", 36)),
     {"/r"},
     "New\nMe\n",
     {"Enter library description: New", "     Enter library author: Me"},
     support::TextField("New", 36),
     support::TextField("Me", 36)},
    // A short new text over a longer secret one.
    {"ShortTextOverALongerOne",
     std::make_pair(support::TextField("SECRET project codename BLUEBIRD", 36),
                    support::TextField("Agent with a long name", 36)),
     {"-r"},
     "X\nY\n",
     {"Enter library description: X", "     Enter library author: Y"},
     support::TextField("X", 36),
     support::TextField("Y", 36)},
    {"NewWhenOldDescriptionEmpty",
     std::make_pair(support::TextField("", 36), support::TextField("Kept", 36)),
     {},
     "Fresh\nWriter\n",
     {"Enter library description: Fresh", "     Enter library author: Writer"},
     support::TextField("Fresh", 36),
     support::TextField("Writer", 36)},
    // Only a whole argument is a command: a directory named with "-r" in it
    // keeps the header, and a run with no one to answer still works.
    {"KeptWhenDirectoryNameHoldsDashR",
     std::make_pair(support::TextField("Old", 36), support::TextField("Old", 36)),
     {},
     std::nullopt,
     {kReuseLine, "", "Library description: Old", "     Library author: Old"},
     support::TextField("Old", 36),
     support::TextField("Old", 36),
     "pre-run"},

    // Blanks are trimmed away, and a line of blanks gives an empty text.
    {"BlankDescriptionStoredEmpty",
     std::nullopt,
     {},
     "   \n  Someone  \n",
     {"Enter library description:", "     Enter library author:   Someone"},
     support::TextField("", 36),
     support::TextField("Someone", 36)},
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, SettlesTheHeader) {
  const HeaderCase& c = GetParam();
  Scratch s;
  const std::string dir_arg = c.dir;
  WriteFile(s.Sub(dir_arg + "/A.TXT"), "alpha");
  if (c.old) WriteFile(s.Sub("LIB.TFL"), Image(c.old->first, c.old->second, {{"OLD.TXT", "old"}}));

  std::vector<std::string> args = {"lib.tfl", dir_arg};
  args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
  const support::Result r = RunIn(s, args, c.input);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string dir_upper = support::Upper(dir_arg);
  std::vector<std::string> expected = {"Library filename: " + s.Dos() + "\\LIB.TFL",
                                       "        filespec: " + dir_upper + "\\*.*", ""};
  expected.insert(expected.end(), c.header_lines.begin(), c.header_lines.end());
  expected.push_back("");
  expected.push_back(Closing(s, "LIB.TFL", 1));
  EXPECT_EQ(Screen(r), expected);
  ExpectLibrary(support::ReadFile(s.Sub("LIB.TFL")), c.description_field, c.author_field,
                {{"A.TXT", "alpha"}}, 1);
}

INSTANTIATE_TEST_SUITE_P(Create, HeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A library whose description was left blank asks again next time, even
// without "-r"; the author typed then leaves nothing of the old one.
TEST(CreateHeader, BlankDescriptionPromptsAgainNextTime) {
  Scratch s;
  WriteFile(s.Sub("texts/A.TXT"), "alpha");
  ASSERT_EQ(RunIn(s, {"lib", "texts"}, "   \nAuthor\n").exit_code, 0);
  const support::Result r = RunIn(s, {"lib", "texts"}, "Again\nA2\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::vector<std::string> screen = Screen(r);
  ASSERT_GE(screen.size(), 5u);
  EXPECT_EQ(screen[3], "Enter library description: Again");
  EXPECT_EQ(screen[4], "     Enter library author: A2");
  ExpectLibrary(support::ReadFile(s.Sub("LIB.TFL")), support::TextField("Again", 36),
                support::TextField("A2", 36), {{"A.TXT", "alpha"}}, 1);
}

// --- Refusals: one line, or a row for each file that cannot go in, exit
// code 255, and nothing changed on disk.

struct RefusalCase {
  const char* name;
  std::function<void(const Scratch& s)> make;
  std::vector<std::string> rows;
  enum When {
    kAtStart,  // before anything of the creation is shown
    kListing,  // after the names, before the header is shown or asked for
    kCopying,  // after the header, in the place of the progress line
  } when;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kNotALibrary = "Specified file is not a textfile library.";

void OldLibrary(const Scratch& s) {
  WriteFile(s.Sub("LIB.TFL"), support::LibraryImage("Old", "Me", {{"OLD.TXT", "old"}}));
}

const RefusalCase kRefusalCases[] = {
    {"FileOver20000Bytes",
     [](const Scratch& s) {
       OldLibrary(s);
       WriteFile(s.Sub("texts/A.TXT"), "a");
       WriteFile(s.Sub("texts/BIG.TXT"), Pattern(20001, 1));
     },
     {"File larger than 20000 bytes: TEXTS\\BIG.TXT"},
     RefusalCase::kListing},
    {"NameLongerThanDos",
     [](const Scratch& s) {
       OldLibrary(s);
       WriteFile(s.Sub("texts/longfilename.txt"), "l");
     },
     {"Not a DOS 8.3 file name: TEXTS\\LONGFILENAME.TXT"},
     RefusalCase::kListing},
    {"NameWithABlank",
     [](const Scratch& s) {
       OldLibrary(s);
       WriteFile(s.Sub("texts/my file.txt"), "m");
     },
     {"Not a DOS 8.3 file name: TEXTS\\MY FILE.TXT"},
     RefusalCase::kListing},
    {"NameWithControlCodes",
     [](const Scratch& s) {
       OldLibrary(s);
       WriteFile(s.Sub("texts/a\a\r\nb.txt"), "c");
     },
     // Shown as codes, so that the refusal stays one readable line.
     {"Not a DOS 8.3 file name: TEXTS\\A<07><0D><0A>B.TXT"},
     RefusalCase::kListing},
    {"TwoFilesOneDosName",
     [](const Scratch& s) {
       OldLibrary(s);
       WriteFile(s.Sub("texts/README.TXT"), "upper");
       WriteFile(s.Sub("texts/readme.txt"), "lower");
     },
     {"Two files with the same DOS name: TEXTS\\README.TXT"},
     RefusalCase::kListing},
    // Packed again over its library, a directory lists the names the
    // entries hold: what those names were checked for still holds for
    // the files, and a file that takes a member's name is still found.
    {"RepackedOverTheLibraryOfItsNames",
     [](const Scratch& s) {
       WriteFile(
           s.Sub("LIB.TFL"),
           support::LibraryImage("Old", "Me", {{"A.TXT", "a"}, {"BIG.TXT", "b"}, {"C.TXT", "c"}}));
       WriteFile(s.Sub("texts/A.TXT"), "a");
       WriteFile(s.Sub("texts/BIG.TXT"), Pattern(20001, 1));
       WriteFile(s.Sub("texts/C.TXT"), "upper");
       WriteFile(s.Sub("texts/c.txt"), "lower");
     },
     {"File larger than 20000 bytes: TEXTS\\BIG.TXT",
      "Two files with the same DOS name: TEXTS\\C.TXT"},
     RefusalCase::kListing},
    // The second A.TXT is the name the library's second entry holds, but the
    // first file has taken it already.
    {"TwinOfANameTheLibraryHoldsFurtherOn",
     [](const Scratch& s) {
       WriteFile(s.Sub("LIB.TFL"),
                 support::LibraryImage("Old", "Me", {{"X.TXT", "x"}, {"A.TXT", "a"}}));
       WriteFile(s.Sub("texts/A.TXT"), "upper");
       WriteFile(s.Sub("texts/a.txt"), "lower");
     },
     {"Two files with the same DOS name: TEXTS\\A.TXT"},
     RefusalCase::kListing},
    {"FileChangedSinceTheListing",
     [](const Scratch& s) {
       OldLibrary(s);
       WriteFile(s.Sub("texts/A.TXT"), "a");
       // The listing sees 0 bytes; the read finds the kernel's text.
       symlink("/proc/version", s.Sub("texts/PROC.TXT").c_str());
     },
     {"File changed while it was packed: TEXTS\\PROC.TXT"},
     RefusalCase::kCopying},
    {"LibraryNamesADirectory",
     [](const Scratch& s) {
       fs::create_directories(s.Sub("LIB.TFL"));
       WriteFile(s.Sub("texts/A.TXT"), "a");
     },
     {"Invalid library filename."},
     RefusalCase::kAtStart},
    {"LibraryReadOnly",
     [](const Scratch& s) {
       OldLibrary(s);
       chmod(s.Sub("LIB.TFL").c_str(), 0444);
       WriteFile(s.Sub("texts/A.TXT"), "a");
     },
     {"Invalid library filename."},
     RefusalCase::kAtStart},
    // A device or FIFO can never take a library's place: refused before the
    // prompts, as DOS refuses CON or NUL.
    {"LibraryNamesAFifo",
     [](const Scratch& s) {
       mkfifo(s.Sub("LIB.TFL").c_str(), 0644);
       WriteFile(s.Sub("texts/A.TXT"), "a");
     },
     {"Invalid library filename."},
     RefusalCase::kAtStart},
    // What reads as a header but is no whole library, by the listing's
    // checks: a picture, a text, a library cut short, a count past the
    // index, two members of one name. It is never replaced.
    {"PictureAtTheLibrary",
     [](const Scratch& s) {
       WriteFile(s.Sub("LIB.TFL"), "\x89PNG\r\n\x1a\n" + Pattern(300, 3));
       WriteFile(s.Sub("texts/A.TXT"), "a");
     },
     {kNotALibrary},
     RefusalCase::kAtStart},
    {"TextAtTheLibrary",
     [](const Scratch& s) {
       std::string text;
       while (text.size() < 400) text += "Once upon a time there was a text file.\r\n";
       WriteFile(s.Sub("LIB.TFL"), text);
       WriteFile(s.Sub("texts/A.TXT"), "a");
     },
     {kNotALibrary},
     RefusalCase::kAtStart},
    {"LibraryCutShort",
     [](const Scratch& s) {
       const std::string whole = support::LibraryImage(
           "Old", "Me", {{"ONE.TXT", Pattern(100, 1)}, {"TWO.TXT", Pattern(100, 2)}});
       WriteFile(s.Sub("LIB.TFL"), whole.substr(0, whole.size() - 50));
       WriteFile(s.Sub("texts/A.TXT"), "a");
     },
     {kNotALibrary},
     RefusalCase::kAtStart},
    {"LibraryIndexCut",
     [](const Scratch& s) {
       const std::string whole = support::LibraryImage(
           "Old", "Me", {{"ONE.TXT", "one"}, {"TWO.TXT", "two"}, {"SIX.TXT", "six"}});
       WriteFile(s.Sub("LIB.TFL"), whole.substr(0, 75 + 19 + 5));
       WriteFile(s.Sub("texts/A.TXT"), "a");
     },
     {kNotALibrary},
     RefusalCase::kAtStart},
    {"LibraryNameTwice",
     [](const Scratch& s) {
       WriteFile(s.Sub("LIB.TFL"),
                 support::LibraryImage("Old", "Me", {{"ONE.TXT", "one"}, {"one.txt", "two"}}));
       WriteFile(s.Sub("texts/A.TXT"), "a");
     },
     {kNotALibrary},
     RefusalCase::kAtStart},
    // Every file that cannot go in is named, in the listing's order, and
    // the run stops once.
    {"EveryFileThatCannotGoIn",
     [](const Scratch& s) {
       OldLibrary(s);
       WriteFile(s.Sub("texts/A.TXT"), "a");
       WriteFile(s.Sub("texts/BIG.TXT"), Pattern(20001, 1));
       WriteFile(s.Sub("texts/longfilename.txt"), "l");
       WriteFile(s.Sub("texts/README.TXT"), "upper");
       WriteFile(s.Sub("texts/readme.txt"), "lower");
       WriteFile(s.Sub("texts/Z.TXT"), "z");
     },
     {"File larger than 20000 bytes: TEXTS\\BIG.TXT",
      "Not a DOS 8.3 file name: TEXTS\\LONGFILENAME.TXT",
      "Two files with the same DOS name: TEXTS\\README.TXT"},
     RefusalCase::kListing},
    // A library holds 255 files; nothing is left out without a word.
    {"Files256",
     [](const Scratch& s) {
       OldLibrary(s);
       Numbered(s.Sub("texts"), 256);
     },
     {"More than 255 files in specified directory: 256"},
     RefusalCase::kListing},
    {"Files300TwoOfThemTooLarge",
     [](const Scratch& s) {
       OldLibrary(s);
       Numbered(s.Sub("texts"), 298);
       WriteFile(s.Sub("texts/BIG1.TXT"), Pattern(20001, 1));
       WriteFile(s.Sub("texts/BIG2.TXT"), Pattern(30000, 2));
     },
     {"File larger than 20000 bytes: TEXTS\\BIG1.TXT",
      "File larger than 20000 bytes: TEXTS\\BIG2.TXT",
      "More than 255 files in specified directory: 300"},
     RefusalCase::kListing},
    // More than a screen holds: output that is no terminal (these runs write
    // to a pipe) loses no row, so every file is named and none is counted
    // instead (on a screen: src/tool/create_test.cpp, CreateRows).
    {"MoreFilesThanTheScreenHolds",
     [](const Scratch& s) {
       OldLibrary(s);
       for (int i = 10; i < 50; ++i)
         WriteFile(s.Sub("texts/longname_" + std::to_string(i) + ".txt"), "");
     },
     [] {
       std::vector<std::string> rows;
       for (int i = 10; i < 50; ++i) {
         rows.push_back("Not a DOS 8.3 file name: TEXTS\\LONGNAME_" + std::to_string(i) + ".TXT");
       }
       return rows;
     }(),
     RefusalCase::kListing},
    {"TheScreenFullAndTooManyFiles",
     [](const Scratch& s) {
       OldLibrary(s);
       Numbered(s.Sub("texts"), 260);
       for (int i = 10; i < 26; ++i)
         WriteFile(s.Sub("texts/longname_" + std::to_string(i) + ".txt"), "");
       // Its row takes two.
       WriteFile(s.Sub("texts/z" + std::string(60, 'z') + ".txt"), "");
     },
     [] {
       std::vector<std::string> rows;
       for (int i = 10; i < 26; ++i) {
         rows.push_back("Not a DOS 8.3 file name: TEXTS\\LONGNAME_" + std::to_string(i) + ".TXT");
       }
       const std::string row = "Not a DOS 8.3 file name: TEXTS\\Z" + std::string(60, 'Z') + ".TXT";
       rows.push_back(row.substr(0, 80));
       rows.push_back(row.substr(80));
       rows.push_back("More than 255 files in specified directory: 277");
       return rows;
     }(),
     RefusalCase::kListing},
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusesOnceAndChangesNothing) {
  const RefusalCase& c = GetParam();
  Scratch s;
  c.make(s);
  const support::Tree before = support::Snapshot(s.path());
  const support::Result r = RunIn(s, {"lib", "texts"});
  EXPECT_EQ(r.exit_code, 255) << r.out;
  std::vector<std::string> expected;
  if (c.when != RefusalCase::kAtStart) {
    expected = {"Library filename: " + s.Dos() + "\\LIB.TFL", "        filespec: TEXTS\\*.*", ""};
  }
  if (c.when == RefusalCase::kCopying) {
    // The message takes the place of the progress line.
    expected.insert(expected.end(),
                    {kReuseLine, "", "Library description: Old", "     Library author: Me", ""});
  }
  expected.insert(expected.end(), c.rows.begin(), c.rows.end());
  EXPECT_EQ(Screen(r), expected);
  EXPECT_EQ(support::Changed(before, support::Snapshot(s.path())), std::vector<std::string>{});

  if (c.when != RefusalCase::kCopying) {
    // Asked for a new header, with nothing to type it from: the refusal
    // comes first, and nobody is asked.
    const support::Result asked = RunIn(s, {"lib", "texts", "-r"}, "");
    EXPECT_EQ(asked.exit_code, 255) << asked.out;
    EXPECT_EQ(Screen(asked), expected);
    EXPECT_EQ(support::Changed(before, support::Snapshot(s.path())), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Create, RefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The library among the files it packs.

// Neither the library nor a temporary left by a killed run is packed; the
// stray temporary is replaced and gone afterwards.
TEST(CreateSelf, LibraryInsideItsDirectoryIsLeftOut) {
  Scratch s;
  WriteFile(s.Sub("texts/A.TXT"), "a");
  WriteFile(s.Sub("texts/B.TXT"), "bb");
  WriteFile(s.Sub("texts/LIB.TFL"), support::LibraryImage("Mine", "Me", {{"A.TXT", "x"}}));
  WriteFile(s.Sub("texts/" + support::TemporaryOf("LIB.TFL")), "left by a killed run");
  const support::Result r = RunIn(s, {"texts/lib.tfl", "texts"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The closing line is longer than a row here.
  const std::string closing = Closing(s, "TEXTS\\LIB.TFL", 2);
  ASSERT_GT(closing.size(), 80u);
  const std::vector<std::string> screen = Screen(r);
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[screen.size() - 2], closing.substr(0, 80));
  EXPECT_EQ(screen.back(), closing.substr(80));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(s.Sub("texts")))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"A.TXT", "B.TXT", "LIB.TFL"}));
  ExpectLibrary(support::ReadFile(s.Sub("texts/LIB.TFL")), support::TextField("Mine", 36),
                support::TextField("Me", 36), {{"A.TXT", "a"}, {"B.TXT", "bb"}}, 2);
}

// A directory whose only file is the library lists nothing to pack: the run
// ends quietly with exit code 0 and the library stays as it was.
TEST(CreateSelf, OnlyTheLibraryEndsQuietlyAndKeepsIt) {
  Scratch s;
  WriteFile(s.Sub("texts/LIB.TFL"), support::LibraryImage("Mine", "Me", {{"A.TXT", "x"}}));
  const support::Tree before = support::Snapshot(s.path());
  const support::Result r = RunIn(s, {"texts/lib.tfl", "texts"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "Generating library header ...");
  EXPECT_EQ(support::Changed(before, support::Snapshot(s.path())), std::vector<std::string>{});
}

// --- The progress line.

// A progress text longer than the row wraps; the next one is written on the
// row it wrapped to, and the head of each stays on the row above.
TEST(CreateProgress, LongDirectoryPathWraps) {
  Scratch s;
  std::string rel = "texts";
  for (int i = 0; i < 7; ++i) rel += "/d123456789";
  WriteFile(s.Sub(rel + "/A.TXT"), "a");
  WriteFile(s.Sub(rel + "/B.TXT"), "b");
  const support::Result r = RunIn(s, {"lib", rel}, "D\nA\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;

  // The directory is shown upper-cased, its slashes as backslashes, with one
  // backslash added.
  std::string dir = "TEXTS";
  for (int i = 0; i < 7; ++i) dir += "\\D123456789";
  dir += "\\";
  const std::string lib = support::ReadFile(s.Sub("LIB.TFL"));
  ExpectLibrary(lib, support::TextField("D", 36), support::TextField("A", 36),
                {{"A.TXT", "a"}, {"B.TXT", "b"}}, 2);
  support::LibraryView view;
  ASSERT_TRUE(support::ReadLibraryImage(lib, &view));
  const std::string filespec = "        filespec: " + dir + "*.*";
  ASSERT_GT(filespec.size(), 80u);
  const std::string first = "Adding: " + dir + view.members[0].name;
  const std::string second = "Adding: " + dir + view.members[1].name;
  ASSERT_GT(second.size(), 80u);
  EXPECT_EQ(Screen(r), (std::vector<std::string>{
                           "Library filename: " + s.Dos() + "\\LIB.TFL",
                           filespec.substr(0, 80),
                           filespec.substr(80),
                           "",
                           "Enter library description: D",
                           "     Enter library author: A",
                           "",
                           first.substr(0, 80),
                           second.substr(0, 80),
                           Closing(s, "LIB.TFL", 2),
                       }));
}

}  // namespace
