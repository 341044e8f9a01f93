// Names between the host and DOS, through whole runs: the host spells names
// in UTF-8, the program and its libraries in code page 437. Every expected
// DOS name here is written out byte by byte, independently of the program's
// own table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;

class Scratch : public support::Scratch {
 public:
  Scratch() : support::Scratch("/tmp/morvane-names_") {}
};

using support::WriteFile;

using support::HostSpelling;
using support::RunIn;
using support::UpperHalf;

// --- Creation: host names to member names.

struct PackCase {
  const char* name;
  // Host name -> DOS name it must be packed under.
  std::vector<std::pair<std::string, std::string>> files;
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

const PackCase kPackCases[] = {
    {"TwoBytesPerCharacter",
     {{"café.txt", "CAF\x82.TXT"},
      {"résumé.txt", "R\x82SUM\x82.TXT"},
      // Seven characters, nine bytes in UTF-8: a DOS name all the same.
      {"naïveté.txt", "NA\x8BVET\x82.TXT"},
      {"año", "A\xA4O"},
      {"ÉTÉ.½", "\x90T\x90.\xAB"}}},
    {"ThreeBytesPerCharacter",
     {{"x≈y.txt", "X\xF7Y.TXT"}, {"░▒▓█.box", "\xB0\xB1\xB2\xDB.BOX"}, {"₧", "\x9E"}}},
    // Only a to z fold: é and É are two characters, as on DOS.
    {"AccentsDoNotFold", {{"café.txt", "CAF\x82.TXT"}, {"cafÉ.txt", "CAF\x90.TXT"}}},
    {"NoBreakSpaceIsCode255",
     {{"A\u00A0B.TXT",
       "A\xFF"
       "B.TXT"}}},
};

class PackNamesTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackNamesTest, StoresTheDosNameOfEachHostName) {
  Scratch s;
  std::map<std::string, std::string> members;  // DOS name -> bytes, in the index's order
  for (const auto& [host, dos] : GetParam().files) {
    WriteFile(s.Sub("texts/" + host), "bytes of " + host);
    members[dos] = "bytes of " + host;
  }
  const support::Result r = RunIn(s, {"lib", "texts"}, "Desc\nAuthor\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<support::Member> index;
  for (const auto& [dos, bytes] : members) index.push_back({dos, bytes});
  EXPECT_EQ(support::ReadFile(s.Sub("LIB.TFL")), support::LibraryImage("Desc", "Author", index));
}

INSTANTIATE_TEST_SUITE_P(Names, PackNamesTest, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::vector<std::string> files;  // host names in texts/
  std::string line;                // the one line of the refusal
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusalCases[] = {
    {"CharacterTheCodePageLacks",
     {"A.TXT", "€uro.txt"},
     "Not a DOS 8.3 file name: TEXTS\\<E2><82><AC>URO.TXT"},
    {"Latin1NotUtf8", {"caf\xE9.txt"}, "Not a DOS 8.3 file name: TEXTS\\CAF<E9>.TXT"},
    {"CutSequence", {"ab\xC3"}, "Not a DOS 8.3 file name: TEXTS\\AB<C3>"},
    // The screen draws code 1 as ☺, but ☺ in a name is no code of a name.
    {"GlyphOfAControlCode",
     {"\xE2\x98\xBA.txt"},
     "Not a DOS 8.3 file name: TEXTS\\<E2><98><BA>.TXT"},
    {"ControlByte", {"a\x01.txt"}, "Not a DOS 8.3 file name: TEXTS\\A<01>.TXT"},
    {"SameDosNameTwice",
     {"café.txt", "CAFé.TXT"},
     "Two files with the same DOS name: TEXTS\\CAFé.TXT"},
    {"LongerThanEightCharacters",
     {"séquençage.txt"},
     "Not a DOS 8.3 file name: TEXTS\\SéQUENçAGE.TXT"},
};

class RefuseNamesTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefuseNamesTest, RefusesAndWritesNothing) {
  Scratch s;
  for (const std::string& host : GetParam().files) WriteFile(s.Sub("texts/" + host), "x");
  // An old library stays as it was.
  WriteFile(s.Sub("LIB.TFL"), support::LibraryImage("Old", "Me", {{"OLD.TXT", "old"}}));
  const support::Tree before = support::Snapshot(s.path());
  const support::Result r = RunIn(s, {"lib", "texts"});
  EXPECT_EQ(r.exit_code, 255) << r.out;
  EXPECT_EQ(LastLine(r), GetParam().line) << r.out;
  EXPECT_EQ(support::Changed(before, support::Snapshot(s.path())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Names, RefuseNamesTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Extraction: member names to host names.

TEST(ExtractNames, MemberNamesOfTheUpperHalfBecomeTheirUtf8Names) {
  ASSERT_EQ(UpperHalf().size(), 128u);
  Scratch s;
  // Every code from 128 to 255 in the names of 12 members, built byte by byte.
  std::vector<support::Member> members;
  std::string dos;
  for (int code = 128; code < 256; ++code) {
    dos += static_cast<char>(code);
    if (dos.size() == 8) dos += '.';
    if (dos.size() == 12 || code == 255) {
      members.push_back({dos, "member " + std::to_string(members.size())});
      dos.clear();
    }
  }
  ASSERT_EQ(members.size(), 12u);
  const std::string library = support::LibraryImage("Upper half", "Tester", members);
  WriteFile(s.Sub("HIGH.TFL"), library);

  const support::Result x = RunIn(s, {"high.tfl", "out", "-x"});
  ASSERT_EQ(x.exit_code, 0) << x.out;
  support::Tree want;
  for (const support::Member& m : members) want[HostSpelling(m.name)] = m.data;
  EXPECT_EQ(support::Snapshot(s.Sub("OUT")), want);

  // Packed again, the names come back as the same bytes: the same library.
  const support::Result c = RunIn(s, {"again", "out"}, "Upper half\nTester\n");
  ASSERT_EQ(c.exit_code, 0) << c.out;
  EXPECT_EQ(support::ReadFile(s.Sub("AGAIN.TFL")), library);
}

struct ExtractCase {
  const char* name;
  std::vector<support::Member> members;
  support::Tree before;  // OUT/ before the run
  support::Tree after;   // OUT/ after it
  int exit_code;
  std::string line;  // what the closing line starts with
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }

const ExtractCase kExtractCases[] = {
    {"NewFileInUtf8",
     {{"CAF\x82.TXT", "new"}},
     {},
     {{"CAFé.TXT", "new"}},
     0,
     "1 files extracted successfully from library \""},
    // The existing file is found by the case rule on DOS characters.
    {"OverwritesTheAccentedLowerCaseFile",
     {{"CAF\x82.TXT", "new"}, {"R\x82SUM\x82", "cv"}},
     {{"café.txt", "old"}, {"RéSUMé", "old cv"}, {"CAFÉ.TXT", "other"}},
     {{"café.txt", "new"}, {"RéSUMé", "cv"}, {"CAFÉ.TXT", "other"}},
     0,
     "2 files extracted successfully from library \""},
    {"ControlCodeStaysRefused",
     {{"A.TXT", "a"}, {"B\x07.TXT", "bell"}},
     {},
     {{"A.TXT", "a"}},
     255,
     "Library entry 2 has an invalid file name: \"B<07>.TXT\""},
};

class ExtractNamesTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractNamesTest, WritesEachMemberUnderItsHostName) {
  const ExtractCase& c = GetParam();
  Scratch s;
  fs::create_directories(s.Sub("OUT"));
  for (const auto& [name, bytes] : c.before) WriteFile(s.Sub("OUT/" + name), bytes);
  WriteFile(s.Sub("LIB.TFL"), support::LibraryImage("D", "A", c.members));
  const support::Result x = RunIn(s, {"LIB.TFL", "OUT", "-x"});
  EXPECT_EQ(x.exit_code, c.exit_code) << x.out;
  // The closing line names the library by its full path and may wrap.
  ASSERT_GE(x.lines.size(), 2u);
  const std::string closing = x.lines[x.lines.size() - 2] + x.lines.back();
  EXPECT_NE(closing.find(c.line), std::string::npos) << x.out;
  EXPECT_EQ(support::Snapshot(s.Sub("OUT")), c.after);
}

INSTANTIATE_TEST_SUITE_P(Names, ExtractNamesTest, ::testing::ValuesIn(kExtractCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Round trip of a folder of host names.

TEST(RoundTripNames, AccentedHostNamesComeBackTheSame) {
  Scratch s;
  // Upper case in a to z, so that the names need no folding to come back.
  const std::vector<std::string> names = {"CAFé.TXT", "NAïVETé.TXT", "RéSUMé", "ÉTÉ.½",
                                          "π≈3.14",   "░▒▓█.BOX",    "ÑANDú",  "A\u00A0B"};
  support::Tree files;
  for (const std::string& n : names) {
    files[n] = "bytes of " + n;
    WriteFile(s.Sub("texts/" + n), files[n]);
  }
  ASSERT_EQ(RunIn(s, {"lib", "texts"}, "D\nA\n").exit_code, 0);
  const support::Result x = RunIn(s, {"lib", "back", "-x"});
  ASSERT_EQ(x.exit_code, 0) << x.out;
  EXPECT_EQ(support::Snapshot(s.Sub("BACK")), files);
}

// --- Arguments, the working directory and the program's own path.

TEST(ArgumentNames, AccentedDirectoryArguments) {
  Scratch s;
  WriteFile(s.Sub("données/a.txt"), "a");
  const support::Result c = RunIn(s, {"lib", "données"}, "D\nA\n");
  ASSERT_EQ(c.exit_code, 0) << c.out;
  ASSERT_GE(c.lines.size(), 5u);
  EXPECT_EQ(c.lines[4], "        filespec: DONNéES\\*.*");
  EXPECT_EQ(support::ReadFile(s.Sub("LIB.TFL")), support::LibraryImage("D", "A", {{"A.TXT", "a"}}));

  // A new directory is made under its DOS name, in UTF-8; an existing one is
  // found by the case rule on DOS characters.
  fs::create_directories(s.Sub("résultats"));
  const support::Tree before = support::Snapshot(s.path());
  for (const char* dir : {"sortie_é", "résultats"}) {
    const support::Result x = RunIn(s, {"lib", dir, "-x"});
    ASSERT_EQ(x.exit_code, 0) << x.out;
  }
  EXPECT_EQ(support::Changed(before, support::Snapshot(s.path())),
            (std::vector<std::string>{"+SORTIE_é/", "+SORTIE_é/A.TXT", "+résultats/A.TXT"}));
}

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  std::string line;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

const ArgumentCase kArgumentCases[] = {
    {"DirectoryWithEuroToPack", {"lib", "€"}, "Invalid directory name."},
    {"DirectoryWithEuroToExtract", {"lib", "€", "-x"}, "Invalid directory name."},
    {"DirectoryNotUtf8ToExtract", {"lib", "sortie_\xE9", "-x"}, "Invalid directory name."},
    {"LibraryWithEuro", {"€.tfl", "texts"}, "Invalid library filename."},
    {"LibraryNotUtf8ToExtract", {"caf\xE9", "texts", "-x"}, "Invalid library filename."},
};

class ArgumentNamesTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentNamesTest, AnArgumentWithNoDosFormIsRefusedBeforeAnythingIsTouched) {
  Scratch s;
  // The host names exist, so a run that took them would find something.
  WriteFile(s.Sub("€/a.txt"), "a");
  WriteFile(s.Sub("texts/b.txt"), "b");
  WriteFile(s.Sub("€.tfl"), support::LibraryImage("D", "A", {{"C.TXT", "c"}}));
  WriteFile(s.Sub("LIB.TFL"), support::LibraryImage("D", "A", {{"D.TXT", "d"}}));
  const support::Tree before = support::Snapshot(s.path());
  const support::Result r = RunIn(s, GetParam().args);
  EXPECT_EQ(r.exit_code, 255) << r.out;
  EXPECT_EQ(LastLine(r), GetParam().line) << r.out;
  EXPECT_EQ(support::Changed(before, support::Snapshot(s.path())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Names, ArgumentNamesTest, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArgumentNames, AccentedWorkingDirectoryIsShownInDosCharacters) {
  Scratch s;
  WriteFile(s.Sub("été/texts/a.txt"), "a");
  support::RunOptions o;
  o.args = {"lib", "texts"};
  o.cwd = s.Sub("été");
  o.stdin_bytes = "D\nA\n";
  const support::Result r = support::RunProgram(o);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_GE(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[3], "Library filename: " + s.Dos() + "\\éTé\\LIB.TFL");
  EXPECT_EQ(support::ReadFile(s.Sub("été/LIB.TFL")),
            support::LibraryImage("D", "A", {{"A.TXT", "a"}}));
}

// A working directory DOS cannot name: no path through it can be shown, so
// the run stops; it never writes anywhere else.
TEST(ArgumentNames, WorkingDirectoryWithNoDosFormWritesNothing) {
  Scratch s;
  WriteFile(s.Sub("€/texts/a.txt"), "a");
  WriteFile(s.Sub("€/LIB.TFL"), support::LibraryImage("D", "A", {{"B.TXT", "b"}}));
  const support::Tree before = support::Snapshot(s.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"lib", "texts"}, std::vector<std::string>{"lib", "out", "-x"}}) {
    support::RunOptions o;
    o.args = args;
    o.cwd = s.Sub("€");
    const support::Result r = support::RunProgram(o);
    EXPECT_NE(r.exit_code, 0) << r.out;
    EXPECT_EQ(support::Changed(before, support::Snapshot(s.path())), std::vector<std::string>{})
        << r.out;
  }
}

TEST(ArgumentNames, OwnPathInDosCharacters) {
  Scratch s;
  const struct {
    std::string dir;
    std::string shown;  // the folder as the usage line shows it
  } cases[] = {
      {"bïn", "BïN"},
      {"b€n", "B<E2><82><AC>N"},
  };
  for (const auto& c : cases) {
    const std::string program = s.Sub(c.dir + "/morvane");
    fs::create_directories(s.Sub(c.dir));
    fs::copy_file(MORVANE_BINARY, program);
    support::RunOptions o;
    o.program = program;
    const support::Result r = support::RunProgram(o);
    EXPECT_EQ(r.exit_code, 255) << r.out;
    ASSERT_GE(r.lines.size(), 6u) << r.out;
    // The line may wrap behind the path.
    const std::string want = "Usage:  " + s.Dos() + "\\" + c.shown + "\\MORVANE <libfile>";
    EXPECT_EQ(r.lines[5].substr(0, want.size()), want);
  }
}

}  // namespace
