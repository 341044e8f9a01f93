// Extraction as a user runs it: the built program on libraries built here
// byte by byte, checking the files it writes, its exit code and its screen.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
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

// --- Building libraries.

using support::LittleEndian;

using support::EntryImage;
using support::HeaderImage;
using support::LibraryImage;
using support::Member;
using support::TextField;

// Repeatable filler: a linear congruential generator whose 32-bit state wraps around, giving bits
// 16 to 23 of each state. Seed 1 leads to the state 0x41C67EA6 and so to the first byte 0xC6. The
// same size and seed give the same bytes, which lets a test build its expected data a second time
// instead of keeping it.
std::string Bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

// --- The screen the program shows.

std::string Rule() {
  // Eighty columns, but 240 bytes: the character takes three bytes in UTF-8, so the string's size
  // is not its width on the screen.
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";  // code 196 as the screen shows it
  return rule;
}

using Lines = std::vector<std::string>;

Lines Banner() {
  return {"-- " MORVANE_TITLE, "-- Textfile library creation & extraction utility", Rule()};
}

// A row as the screen text shows it: blanks at its end are not kept.
std::string Row(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Ends with the empty row that separates the blocks. An expected screen that stops here has to go
// through Trimmed, since SplitScreen drops empty rows at the end.
Lines Info(const std::string& lib, const std::string& dir) {
  return {Row("Library filename: " + lib), Row(" Extraction path: " + dir), ""};
}

// With an empty text the row ends at the colon, because Row also removes the blank after it. The
// blanks at the start of the author row stay.
Lines About(const std::string& description, const std::string& author) {
  return {Row("Library description: " + description), Row("     Library author: " + author), ""};
}

// The wording does not change with the count: one member gives "1 files extracted successfully".
std::string Closing(int count, const std::string& lib) {
  return std::to_string(count) + " files extracted successfully from library \"" + lib + "\"";
}

// The closing line of a run that met damaged members.
std::string DamagedClosing(int count, const std::string& lib, int damaged) {
  return std::to_string(count) + " files extracted from library \"" + lib + "\", " +
         std::to_string(damaged) + " members damaged";
}

// Joins blocks of expected rows from top to bottom. Lines is a std::vector of std::string, so
// argument-dependent lookup searches only std; the operator is found because it is declared in the
// namespace the tests are in.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Screen {
  Lines rows;     // the screen, trailing empty rows dropped
  Lines reports;  // I/O error reports, wherever they were printed
  Lines causes;   // the line after each report: its cause in words
};

Screen SplitScreen(const Lines& lines) {
  Screen s;
  bool after_report = false;
  for (const std::string& l : lines) {
    std::string t = l;
    if (!t.empty() && t.back() == '\r') t.pop_back();
    const bool report = t.rfind("Runtime error ", 0) == 0;
    if (report) {
      s.reports.push_back(t);
    } else if (after_report) {
      s.causes.push_back(t);
    } else {
      s.rows.push_back(t);
    }
    after_report = report;
  }
  while (!s.rows.empty() && s.rows.back().empty()) s.rows.pop_back();
  return s;
}

// Gives expected rows the same ending that SplitScreen gives real ones.
Lines Trimmed(Lines l) {
  while (!l.empty() && l.back().empty()) l.pop_back();
  return l;
}

// The last row the screen shows; empty when it shows none.
std::string LastRow(const support::Result& r) {
  // Goes through SplitScreen so that an I/O error report printed last is not taken for the last
  // row.
  const Lines rows = SplitScreen(r.lines).rows;
  return rows.empty() ? std::string() : rows.back();
}

// --- The fixture: a temporary folder that is the program's working directory.

class ExtractProgramTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
  // folder path.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  std::string Host(const std::string& rel) const { return scratch_.Sub(rel); }
  // The DOS spelling of a host path, which is how the program shows the library's name even when
  // it was given a relative one.
  std::string Dos(const std::string& rel) const { return support::DosFormOf(Host(rel)); }

  void Write(const std::string& rel, const std::string& bytes) const {
    support::WriteFile(Host(rel), bytes);
  }

  std::string Read(const std::string& rel) const { return support::ReadFile(Host(rel)); }

  // Every file and directory below the folder, relative, in upper case (the
  // host view may choose either case for what it creates), sorted.
  Lines Tree() const {
    Lines names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      // The slash added to directories below tells a directory from a file of the same name. It is
      // added before the sort, so expected lists have to be in the order of the finished strings,
      // as "LIB.DIR/" before "LIB.TFL".
      std::string rel = support::Upper(fs::relative(e.path(), dir_).string());
      if (e.is_directory()) rel += "/";
      names.push_back(rel);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The host path of `rel`, each component matched ignoring case (the DOS
  // view may choose either case for what it creates); empty when a
  // component is missing or ambiguous.
  std::string Resolve(const std::string& rel) const {
    std::string path = dir_;
    std::stringstream parts(rel);
    for (std::string part; std::getline(parts, part, '/');) {
      std::string found;
      int matches = 0;
      std::error_code ec;
      // With an error code the constructor gives an empty range instead of throwing, so a missing
      // directory ends as zero matches and an empty result.
      for (const auto& e : fs::directory_iterator(path, ec)) {
        if (strcasecmp(e.path().filename().c_str(), part.c_str()) == 0) {
          found = e.path().filename().string();
          ++matches;
        }
      }
      // With both a.txt and A.TXT present there are two matches, and the lookup fails rather than
      // picking one. This is how a second file made beside an existing one in another case shows
      // up.
      if (matches != 1) return std::string();
      path += "/" + found;
    }
    return path;
  }

  // The one file that `dir/name` names ignoring case.
  std::string ReadMember(const std::string& dir, const std::string& name) const {
    const std::string host = Resolve(dir + "/" + name);
    // ASSERT macros need a function that returns void, so this one reports the failure and goes
    // on.
    EXPECT_FALSE(host.empty()) << dir << "/" << name;
    return support::ReadFile(host);
  }

  support::Result Run(const Lines& args) const {
    support::RunOptions options;
    options.args = args;
    // The tests name libraries and directories relative to the folder, so the program has to start
    // in it.
    options.cwd = dir_;
    support::Result r = support::RunProgram(options);
    EXPECT_FALSE(r.timed_out);
    // Holds for failing runs too: refusals and runtime errors are expected in the screen lines,
    // with nothing on standard error.
    EXPECT_EQ(r.err, "");
    return r;
  }

  // Members are initialised in the order they are declared, so scratch_ has to stay before dir_,
  // which is read from it.
  const support::Scratch scratch_{"/tmp/mvx_"};
  const std::string dir_ = scratch_.path();
};

TEST_F(ExtractProgramTest, OneMemberIntoANewDirectory) {
  Write("lib.tfl", LibraryImage("One small text", "Somebody", {{"A.TXT", "0123456789"}}));
  // 75 bytes of header (a count byte and two text fields of 1 + 36), 19 for the one entry (a name
  // of 1 + 12, a 4-byte offset, a 2-byte length) and 10 of data. The tests that compute offsets by
  // hand use the same sizes.
  ASSERT_EQ(Read("lib.tfl").size(), 104u);

  // No dot: the library gets ".TFL"; the directory is made.
  const support::Result r = Run({"lib", "out", "-x"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadMember("OUT", "A.TXT"), "0123456789");
  EXPECT_EQ(Tree(), (Lines{"LIB.TFL", "OUT/", "OUT/A.TXT"}));
  const Screen s = SplitScreen(r.lines);
  EXPECT_EQ(s.rows, Banner() + Info(Dos("lib.tfl"), "OUT\\") + About("One small text", "Somebody") +
                        Lines{Closing(1, Dos("lib.tfl"))});
  EXPECT_TRUE(s.reports.empty());
}

TEST_F(ExtractProgramTest, ManyMembersComeOutByteForByte) {
  const std::vector<Member> members = {
      {"README.TXT", "Read me first.\r\n"},
      {"EMPTY", ""},
      {"BINARY.DAT", Bytes(256, 1) + std::string("\0\r\n\x1A\xFF", 5)},
      {"FULL.TXT", Bytes(20000, 2)},  // exactly the copy buffer
      {"X.Y", Bytes(1234, 3)},
      {"ABCDEFGH.IJK", "last"},
  };
  Write("books.tfl", LibraryImage("", "", members));
  // A file that no member names, to show that extracting into an existing directory leaves its
  // other files alone.
  Write("out/keep.me", "untouched");

  // The mode is given here with a slash and a capital letter; the other tests use "-x".
  const support::Result r = Run({"books.tfl", "out", "/X"});
  EXPECT_EQ(r.exit_code, 0);
  for (const Member& m : members) EXPECT_EQ(ReadMember("out", m.name), m.data) << m.name;
  EXPECT_EQ(Read("out/keep.me"), "untouched");
  // The library, the directory and keep.me make three beside the six members: 9 names in all.
  EXPECT_EQ(Tree().size(), 2u + members.size() + 1);
  EXPECT_EQ(SplitScreen(r.lines).rows, Banner() + Info(Dos("books.tfl"), "OUT\\") + About("", "") +
                                           Lines{Closing(6, Dos("books.tfl"))});
}

TEST_F(ExtractProgramTest, CountZeroWritesNothingAndEndsQuietly) {
  Write("empty.tfl", HeaderImage(0, "Nothing here", "Nobody") + "trailing bytes are never read");
  const support::Result r = Run({"empty.tfl", "out", "-x"});
  EXPECT_EQ(r.exit_code, 0);
  // The output directory is made even though there is nothing to put in it.
  EXPECT_EQ(Tree(), (Lines{"EMPTY.TFL", "OUT/"}));
  // Neither the description and author nor a closing line appears, although the header has both
  // texts.
  EXPECT_EQ(SplitScreen(r.lines).rows, Trimmed(Banner() + Info(Dos("empty.tfl"), "OUT\\")));
}

TEST_F(ExtractProgramTest, EachMemberFromItsOwnOffsetWhateverTheOrder) {
  // Data in reverse order, gaps between them, one range inside another, and
  // the same name twice: the earlier entry's file stays, the later one is
  // named and not written.
  const std::string head = HeaderImage(5, "Shuffled", "Hand made");
  const uint32_t data = 75 + 5 * 19;
  std::string area = "gap" + std::string("THIRD") + "--gap--" + "SECOND" + "g" + "FIRST!" + "end";
  const uint32_t third = data + 3, second = third + 5 + 7, first = second + 6 + 1;
  const std::string lib = head + EntryImage("ONE.TXT", first, 6) +
                          EntryImage("TWO.TXT", second, 6) + EntryImage("THREE.TXT", third, 5) +
                          EntryImage("PART.TXT", second + 2, 3) + EntryImage("ONE.TXT", third, 3) +
                          area;
  Write("mix.tfl", lib);

  const support::Result r = Run({"mix.tfl", "out", "-x"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(ReadMember("out", "ONE.TXT"), "FIRST!");
  EXPECT_EQ(ReadMember("out", "TWO.TXT"), "SECOND");
  EXPECT_EQ(ReadMember("out", "THREE.TXT"), "THIRD");
  EXPECT_EQ(ReadMember("out", "PART.TXT"), "CON");
  EXPECT_EQ(Tree().size(), 6u);
  const Lines rows = {"Member name repeated: OUT\\ONE.TXT", DamagedClosing(4, Dos("mix.tfl"), 1)};
  EXPECT_EQ(SplitScreen(r.lines).rows,
            Banner() + Info(Dos("mix.tfl"), "OUT\\") + About("Shuffled", "Hand made") + rows);
}

// An offset anywhere in 32 bits is a position DOS can seek to; past the
// end a read finds nothing, also at the offsets a signed reading takes for
// negative ones.
TEST_F(ExtractProgramTest, DataPastTheEndGiveTheBytesThatExist) {
  const uint32_t data = 75 + 6 * 19;
  const std::string lib =
      HeaderImage(6, "Cut short", "") + EntryImage("WHOLE.TXT", data, 4) +
      EntryImage("CUT.TXT", data + 4, 100) + EntryImage("BEYOND.TXT", data + 5000, 10) +
      EntryImage("LAST.TXT", 0xFFFFFFFF, 10) + EntryImage("HALF.TXT", 0x80000000, 10) +
      EntryImage("WRAP.TXT", 0xFFFFFFF0, 20000) + "ABCD" + "only this";
  Write("cut.tfl", lib);

  const support::Result r = Run({"cut.tfl", "out", "-x"});
  EXPECT_EQ(r.exit_code, 255) << support::Show(r);
  EXPECT_EQ(ReadMember("out", "WHOLE.TXT"), "ABCD");
  EXPECT_EQ(ReadMember("out", "CUT.TXT"), "only this");
  for (const char* empty : {"BEYOND.TXT", "LAST.TXT", "HALF.TXT", "WRAP.TXT"}) {
    EXPECT_EQ(ReadMember("out", empty), "") << empty;
  }
  // Each damaged member keeps its row; the closing line counts them.
  const Lines rows = {
      "Member data incomplete: OUT\\CUT.TXT",  "Member data incomplete: OUT\\BEYOND.TXT",
      "Member data incomplete: OUT\\LAST.TXT", "Member data incomplete: OUT\\HALF.TXT",
      "Member data incomplete: OUT\\WRAP.TXT", DamagedClosing(6, Dos("cut.tfl"), 5)};
  EXPECT_EQ(SplitScreen(r.lines).rows,
            Banner() + Info(Dos("cut.tfl"), "OUT\\") + About("Cut short", "") + rows);

  // Taken by name, the whole members of a cut library come out with success.
  const support::Result named = Run({"cut.tfl", "out2", "whole.txt", "-x"});
  EXPECT_EQ(named.exit_code, 0) << support::Show(named);
  EXPECT_EQ(ReadMember("out2", "WHOLE.TXT"), "ABCD");
  EXPECT_EQ(LastRow(named), Closing(1, Dos("cut.tfl")));
}

TEST_F(ExtractProgramTest, CountPastTheIndexStopsWhileTheIndexLoads) {
  // Three entries promised, two and a half there.
  const std::string lib = HeaderImage(3, "Too many", "Liar") + EntryImage("A.TXT", 0, 0) +
                          EntryImage("B.TXT", 0, 0) + TextField("C.TXT", 12) + "\1\2";
  Write("short.tfl", lib);

  const support::Result r = Run({"short.tfl", "out", "-x"});
  EXPECT_EQ(r.exit_code, 100);
  const Screen s = SplitScreen(r.lines);
  EXPECT_EQ(s.rows, Banner() + Info(Dos("short.tfl"), "OUT\\") + About("Too many", "Liar") +
                        Lines{"Loading library index ..."});
  ASSERT_EQ(s.reports.size(), 1u);
  EXPECT_EQ(s.reports[0].substr(0, 21), "Runtime error 100 at ");
  EXPECT_EQ(s.causes,
            Lines{"Cannot read " + Dos("short.tfl") + ": file ends early (no member extracted)"});
  EXPECT_EQ(Tree(), (Lines{"OUT/", "SHORT.TFL"}));
}

TEST_F(ExtractProgramTest, LibrariesShorterThanAHeaderStopInThePreload) {
  for (size_t size : {0u, 1u, 38u, 74u}) {
    for (const char* mode : {"-x", ""}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, mode '" + mode + "'");
      Write("tiny.tfl", Bytes(size, 7));
      Lines args = {"tiny.tfl", "new"};
      if (*mode != '\0') args.push_back(mode);
      const support::Result r = Run(args);
      EXPECT_EQ(r.exit_code, 100);
      const Screen s = SplitScreen(r.lines);
      EXPECT_EQ(s.rows, Banner());
      ASSERT_EQ(s.reports.size(), 1u);
      EXPECT_EQ(s.reports[0].substr(0, 21), "Runtime error 100 at ");
      EXPECT_EQ(s.causes,
                Lines{"Cannot read " + Dos("tiny.tfl") + ": file ends early (" +
                      (*mode != '\0' ? "no member extracted" : "the old library is kept") + ")"});
      // Before any directory is made, and the library as it was.
      EXPECT_EQ(Tree(), (Lines{"TINY.TFL"}));
      EXPECT_EQ(Read("tiny.tfl"), Bytes(size, 7));
    }
  }
}

// `name` is what the entry holds and `shown` how the message prints it. They differ for control
// characters, which appear as hexadecimal codes: byte 7 as <07>.
struct BadEntry {
  const char* label;
  std::string name;
  std::string shown;
};

TEST_F(ExtractProgramTest, AnEntryThatIsNotAPlainFileNameStopsTheRun) {
  const BadEntry cases[] = {
      {"empty", "", ""},
      {"dot", ".", "."},
      {"dotdot", "..", ".."},
      {"up", "..\\X.TXT", "..\\X.TXT"},
      {"up twice", "..\\..\\X", "..\\..\\X"},
      {"down", "SUB\\X.TXT", "SUB\\X.TXT"},
      {"root", "\\X.TXT", "\\X.TXT"},
      {"slash", "../X.TXT", "../X.TXT"},
      {"host root", "/X", "/X"},
      {"drive", "C:X.TXT", "C:X.TXT"},
      {"control", "A\aB\r\n.TXT", "A<07>B<0D><0A>.TXT"},
      {"wildcard", "*.*", "*.*"},
      {"forbidden", "A<B>.TXT", "A<B>.TXT"},
      {"blank", "A B.TXT", "A B.TXT"},
      {"not 8.3", "ABCDEFGHI.TX", "ABCDEFGHI.TX"},
      {"device", "CON", "CON"},
      {"device with extension", "NUL.TXT", "NUL.TXT"},
  };
  for (const BadEntry& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears what the case before left, so that the FIRST.TXT checked below comes from this run.
    fs::remove_all(Host("out"));
    // 75 + 57 = 132. The first and the last entry share the five bytes there; the last one is
    // valid, so a LAST.TXT in the tree would mean that the run went on past the bad entry.
    const uint32_t data = 75 + 3 * 19;
    Write("bad.tfl", HeaderImage(3, "", "") + EntryImage("FIRST.TXT", data, 5) +
                         EntryImage(c.name, data + 5, 6) + EntryImage("LAST.TXT", data, 5) +
                         "firstSECOND");
    const std::string before = Read("bad.tfl");

    const support::Result r = Run({"bad.tfl", "out", "-x"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(SplitScreen(r.lines).rows,
              Banner() + Info(Dos("bad.tfl"), "OUT\\") + About("", "") +
                  Lines{"Library entry 2 has an invalid file name: \"" + c.shown + "\""});
    // The members before it are complete; nothing else exists anywhere.
    EXPECT_EQ(ReadMember("out", "FIRST.TXT"), "first");
    EXPECT_EQ(Tree(), (Lines{"BAD.TFL", "OUT/", "OUT/FIRST.TXT"}));
    EXPECT_EQ(Read("bad.tfl"), before);
  }
}

TEST_F(ExtractProgramTest, AnEntryNamedAsTheLibraryItselfStopsTheRun) {
  // A library made inside the directory it packed lists itself.
  for (const char* self : {"LIB.TFL", "lib.tfl"}) {
    SCOPED_TRACE(self);
    const uint32_t data = 75 + 3 * 19;
    const std::string lib = HeaderImage(3, "Self", "") + EntryImage("A.TXT", data, 1) +
                            EntryImage(self, data, 0) + EntryImage("B.TXT", data, 1) + "a";
    // Takes the previous round's library along with the members, so the library has to be written
    // again after it.
    fs::remove_all(Host("out"));
    Write("out/lib.tfl", lib);

    // The argument is in upper case and the file on the host in lower case, while the entry comes
    // in both spellings. The program has to know its library by more than an exact match of names.
    const support::Result r = Run({"out\\LIB.TFL", "out", "-x"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(SplitScreen(r.lines).rows,
              Banner() + Info(Dos("out/lib.tfl"), "OUT\\") + About("Self", "") +
                  Lines{"Library entry 2 would overwrite the library itself: \"" +
                        std::string(self) + "\""});
    // The entry has length 0, so extracting it would have left an empty file in place of the
    // library.
    EXPECT_EQ(Read("out/lib.tfl"), lib);
    EXPECT_EQ(ReadMember("out", "A.TXT"), "a");
    EXPECT_EQ(Tree(), (Lines{"OUT/", "OUT/A.TXT", "OUT/LIB.TFL"}));
  }
}

TEST_F(ExtractProgramTest, AMemberOverTwentyThousandBytesGetsWhatTheCopyBufferHolds) {
  const std::string big = Bytes(30000, 11);
  const uint32_t data = 75 + 3 * 19;
  const std::string lib = HeaderImage(3, "Big", "") + EntryImage("BIG.TXT", data, 30000) +
                          EntryImage("HUGE.TXT", data, 0xFFFF) +
                          EntryImage("AFTER.TXT", data + 30000, 5) + big + "after";
  Write("big.tfl", lib);

  // What the copy buffer cannot hold is missing: those members are damaged.
  const support::Result r = Run({"big.tfl", "out", "-x"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(ReadMember("out", "BIG.TXT"), big.substr(0, 20000));
  EXPECT_EQ(ReadMember("out", "HUGE.TXT"), big.substr(0, 20000));
  EXPECT_EQ(ReadMember("out", "AFTER.TXT"), "after");
  EXPECT_EQ(LastRow(r), DamagedClosing(3, Dos("big.tfl"), 2));
}

TEST_F(ExtractProgramTest, LengthBytesOverTheirFieldsKeepWhatFits) {
  // Both texts are exactly 36 characters and leave no padding, so one character too many would
  // come from the next field and show on the screen.
  const std::string description(36, 'D'), author = "Author" + std::string(30, 'a');
  const uint32_t data = 75 + 19;
  // The length bytes 200, 37 and 13 claim more than the 36, 36 and 12 bytes of their fields. The
  // two that are over by one catch a limit that is off by one.
  const std::string lib = std::string(1, '\1') + TextField(description, 36, 200) +
                          TextField(author, 36, 37) + TextField("ABCDEFGH.TXT", 12, 13) +
                          LittleEndian(data, 4) + LittleEndian(3, 2) + "abc";
  Write("long.tfl", lib);

  const support::Result r = Run({"long.tfl", "out", "-x"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadMember("out", "ABCDEFGH.TXT"), "abc");
  EXPECT_EQ(Tree(), (Lines{"LONG.TFL", "OUT/", "OUT/ABCDEFGH.TXT"}));
  EXPECT_EQ(SplitScreen(r.lines).rows, Banner() + Info(Dos("long.tfl"), "OUT\\") +
                                           About(description, author) +
                                           Lines{Closing(1, Dos("long.tfl"))});
}

TEST_F(ExtractProgramTest, AReadOnlyLibraryExtracts) {
  const std::string lib = LibraryImage("Locked", "", {{"A.TXT", "from a read-only file"}});
  Write("ro.tfl", lib);
  // The library has to be opened without asking for write access.
  ASSERT_EQ(chmod(Host("ro.tfl").c_str(), 0444), 0);

  const support::Result r = Run({"ro.tfl", "out", "-x"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadMember("out", "A.TXT"), "from a read-only file");
  EXPECT_EQ(Read("ro.tfl"), lib);
  EXPECT_EQ(LastRow(r), Closing(1, Dos("ro.tfl")));
}

TEST_F(ExtractProgramTest, ExistingFilesAreOverwrittenWhateverTheirCase) {
  Write("lib.tfl", LibraryImage("", "", {{"A.TXT", "new"}, {"B.TXT", "bee"}}));
  // Longer than the new text, so a file that was overwritten without being cut first would keep an
  // old tail.
  Write("out/a.txt", "an older and longer text");
  Write("out/B.TXT", "old");

  const support::Result r = Run({"lib.tfl", "out", "-x"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadMember("out", "A.TXT"), "new");
  EXPECT_EQ(ReadMember("out", "B.TXT"), "bee");
  EXPECT_EQ(Tree(), (Lines{"LIB.TFL", "OUT/", "OUT/A.TXT", "OUT/B.TXT"}));
}

TEST_F(ExtractProgramTest, AMemberThatCannotBeCreatedStopsWith103AtItsClose) {
  const std::string lib = LibraryImage("", "", {{"A.TXT", "a"}, {"B.TXT", "bee"}, {"C.TXT", "c"}});
  for (const bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only file" : "directory");
    fs::remove_all(Host("out"));
    Write("lib.tfl", lib);
    if (read_only) {
      Write("out/B.TXT", "keep");
      ASSERT_EQ(chmod(Host("out/B.TXT").c_str(), 0444), 0);
    } else {
      fs::create_directories(Host("out/B.TXT"));
    }

    const support::Result r = Run({"lib.tfl", "out", "-x"});
    EXPECT_EQ(r.exit_code, 103);
    const Screen s = SplitScreen(r.lines);
    EXPECT_EQ(s.reports, Lines{"Runtime error 103 at 0402:0002."});
    // The cause is the create, not the write that found no file.
    EXPECT_EQ(s.causes, Lines{std::string("Cannot create OUT\\B.TXT: ") +
                              (read_only ? "access denied" : "a folder has that name") +
                              " (1 of 3 members extracted)"});
    EXPECT_EQ(s.rows, Banner() + Info(Dos("lib.tfl"), "OUT\\") + About("", "") +
                          Lines{"Extracting: OUT\\B.TXT"});
    EXPECT_EQ(ReadMember("out", "A.TXT"), "a");
    if (read_only) {
      EXPECT_EQ(Read("out/B.TXT"), "keep");
    }
    EXPECT_EQ(Tree(),
              (Lines{"LIB.TFL", "OUT/", "OUT/A.TXT", read_only ? "OUT/B.TXT" : "OUT/B.TXT/"}));
  }
}

// Shown in DOS form: upper case, one backslash at the end, and a slash
// typed on Linux shown as the backslash it stands for.
TEST_F(ExtractProgramTest, DirectoriesAreMadeWithTheirParentsAndShownInDosForm) {
  const std::string lib = LibraryImage("", "", {{"A.TXT", "deep"}});
  Write("lib.tfl", lib);
  // `arg` is typed, `shown` is expected on the screen and `host` is the directory's path in Tree's
  // spelling. An empty `shown` skips the screen check: the absolute path depends on the scratch
  // folder.
  struct Case {
    std::string arg, shown, host;
  } cases[] = {
      {"new\\sub\\out", "NEW\\SUB\\OUT\\", "NEW/SUB/OUT"},
      {"rel\\\\", "REL\\", "REL"},
      {"out/a/b", "OUT\\A\\B\\", "OUT/A/B"},
      {"./o5/", ".\\O5\\", "O5"},
      {"mix/ed\\", "MIX\\ED\\", "MIX/ED"},
      {Host("abs/inner"), "", "ABS/INNER"},
  };
  // The cases share one folder and do not clean up, so each needs a `host` of its own; otherwise a
  // file from an earlier case would satisfy the search.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const support::Result r = Run({"lib.tfl", c.arg, "-x"});
    EXPECT_EQ(r.exit_code, 0);
    // Find the made directory whatever case the host view gave it.
    std::string host;
    for (const std::string& t : Tree()) {
      if (t == c.host + "/A.TXT") host = t;
    }
    ASSERT_FALSE(host.empty()) << ::testing::PrintToString(Tree());
    const Screen s = SplitScreen(r.lines);
    // Guards the index below: rows 0 to 2 are the banner, row 3 is the library and row 4 the path.
    ASSERT_GE(s.rows.size(), 5u);
    if (!c.shown.empty()) {
      EXPECT_EQ(s.rows[4], " Extraction path: " + c.shown);
    }
    EXPECT_EQ(LastRow(r), Closing(1, Dos("lib.tfl")));
  }
}

// `tree_after` lists the whole folder after the case, including what earlier cases made.
struct Refusal {
  const char* label;
  Lines args;
  const char* message;
  Lines tree_after;
};

TEST_F(ExtractProgramTest, RefusalsAreOneLineAndExit255) {
  Write("lib.tfl", LibraryImage("", "", {{"A.TXT", "a"}}));
  Write("afile", "not a directory");
  fs::create_directories(Host("lib.dir"));
  const Refusal cases[] = {
      {"directory names a file",
       {"lib.tfl", "afile", "-x"},
       "Invalid directory name.",
       {"AFILE", "LIB.DIR/", "LIB.TFL"}},
      {"directory below a file",
       {"lib.tfl", "afile\\sub", "-x"},
       "Invalid directory name.",
       {"AFILE", "LIB.DIR/", "LIB.TFL"}},
      // The directories are made before the library is looked for.
      {"no library",
       {"none", "made\\here", "-x"},
       "Specified library file does not exist.",
       {"AFILE", "LIB.DIR/", "LIB.TFL", "MADE/", "MADE/HERE/"}},
      {"library is a directory",
       {"lib.dir", "lib.dir", "-x"},
       "Specified library file does not exist.",
       {"AFILE", "LIB.DIR/", "LIB.TFL", "MADE/", "MADE/HERE/"}},
      // A drive that does not exist: nothing can be made there; a library
      // there is looked for, in vain, after the directory is made.
      {"directory on a missing drive",
       {"lib.tfl", "q:\\out", "-x"},
       "Invalid directory name.",
       {"AFILE", "LIB.DIR/", "LIB.TFL", "MADE/", "MADE/HERE/"}},
      {"library on a missing drive",
       {"q:\\lib", "out2", "-x"},
       "Specified library file does not exist.",
       {"AFILE", "LIB.DIR/", "LIB.TFL", "MADE/", "MADE/HERE/", "OUT2/"}},
  };
  // The cases run in order in one folder: the directories made in the third appear in each later
  // list. Moving or removing a case changes the lists that follow it.
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    const support::Result r = Run(c.args);
    EXPECT_EQ(r.exit_code, 255);
    // The message comes right after the banner, without the rows for the library and the path.
    EXPECT_EQ(SplitScreen(r.lines).rows, Banner() + Lines{c.message});
    EXPECT_EQ(Tree(), c.tree_after);
    EXPECT_EQ(Read("afile"), "not a directory");
  }
}

// Names and DOS masks after the two arguments take members, in index order
// and each once, in any case; commands may stand among them. A name that
// takes no member refuses the run before any member is written.
TEST_F(ExtractProgramTest, MembersTakenByName) {
  Write("lib.tfl", LibraryImage("Some", "One",
                                {{"A.TXT", "a"},
                                 {"B.TXT", "b"},
                                 {"README", "r"},
                                 {"NOTES.DOC", "n"},
                                 {"abc.txt", "abc"}}));
  const struct {
    const char* label;
    Lines names;  // with -x among them
    Lines written;
    const char* refusal;  // null: the run ends with success
  } cases[] = {
      {"one name", {"b.txt", "-x"}, {"B.TXT"}, nullptr},
      {"command first", {"-x", "README"}, {"README"}, nullptr},
      {"a mask", {"-x", "*.txt"}, {"A.TXT", "B.TXT", "ABC.TXT"}, nullptr},
      {"one character", {"-x", "?.TXT"}, {"A.TXT", "B.TXT"}, nullptr},
      {"no extension", {"*", "-X"}, {"README"}, nullptr},
      {"every member",
       {"/x", "*.*"},
       {"A.TXT", "B.TXT", "README", "NOTES.DOC", "ABC.TXT"},
       nullptr},
      {"each once, in index order",
       {"abc.txt", "-x", "*.TXT", "a.txt"},
       {"A.TXT", "B.TXT", "ABC.TXT"},
       nullptr},
      // As DOS reads a mask, what follows a "*" in its part is ignored.
      {"after a star", {"-x", "A*Z.T*"}, {"A.TXT", "ABC.TXT"}, nullptr},
      {"no such member", {"-x", "zzz.txt"}, {}, "No member matches: ZZZ.TXT"},
      {"one of two", {"a.txt", "zzz.txt", "-x"}, {}, "No member matches: ZZZ.TXT"},
      // A name longer than 8.3 is never cut to fit another member's.
      {"longer than 8.3", {"-x", "READMEFIRST"}, {}, "No member matches: READMEFIRST"},
      {"a path", {"-x", "out\\a.txt"}, {}, "No member matches: OUT\\A.TXT"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = "out" + std::to_string(++n);
    // A file of a member's name that is not taken stays as it is.
    Write(out + "/B.TXT", "kept");
    Lines args = {"lib", out};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const support::Result r = Run(args);
    Lines expected = {"B.TXT"};
    for (const std::string& name : c.written) {
      if (name != "B.TXT") expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    Lines found;
    for (const auto& e : fs::directory_iterator(Host(out))) {
      found.push_back(support::Upper(e.path().filename().string()));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    const bool b_taken = std::find(c.written.begin(), c.written.end(), "B.TXT") != c.written.end();
    EXPECT_EQ(ReadMember(out, "B.TXT"), b_taken ? "b" : "kept");
    if (c.refusal != nullptr) {
      EXPECT_EQ(r.exit_code, 255);
      EXPECT_EQ(LastRow(r), c.refusal);
    } else {
      EXPECT_EQ(r.exit_code, 0) << support::Show(r);
      EXPECT_EQ(LastRow(r), Closing(static_cast<int>(c.written.size()), Dos("lib.tfl")));
    }
  }
  // A name holding EXEC or DISP takes no command's value: the next name is
  // a name too.
  Write("exec.tfl", LibraryImage("Exec", "", {{"EXEC.TXT", "e"}, {"B.TXT", "b"}}));
  const support::Result exec = Run({"exec", "outx", "-x", "exec.txt", "b.txt"});
  EXPECT_EQ(exec.exit_code, 0);
  EXPECT_EQ(ReadMember("outx", "B.TXT"), "b");
  EXPECT_EQ(LastRow(exec), Closing(2, Dos("exec.tfl")));
  // Nothing to take from a library of no members.
  Write("none.tfl", HeaderImage(0, "Nothing", "Nobody"));
  const support::Result r = Run({"none", "out0", "-x", "a.txt"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(LastRow(r), "No member matches: A.TXT");
}

// The damage of members not taken does not count.
TEST_F(ExtractProgramTest, DamageCountsOnlyForTheMembersTaken) {
  const uint32_t data = 75 + 4 * 19;
  Write("dam.tfl", HeaderImage(4, "Damaged", "") + EntryImage("SAME.TXT", data, 2) +
                       EntryImage("OTHER.TXT", data + 2, 2) + EntryImage("same.txt", data + 4, 2) +
                       EntryImage("A2.TXT", data + 6, 50) + "s1o2s3a");
  const support::Result all = Run({"dam", "out", "-x"});
  EXPECT_EQ(all.exit_code, 255);
  EXPECT_EQ(ReadMember("out", "SAME.TXT"), "s1");
  EXPECT_EQ(ReadMember("out", "A2.TXT"), "a");
  const Lines rows = SplitScreen(all.lines).rows;
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(Lines(rows.end() - 3, rows.end()),
            (Lines{"Member name repeated: OUT\\same.txt", "Member data incomplete: OUT\\A2.TXT",
                   DamagedClosing(3, Dos("dam.tfl"), 2)}));

  const support::Result some = Run({"dam", "out2", "-x", "s*.txt", "a2.txt"});
  EXPECT_EQ(some.exit_code, 255);
  EXPECT_EQ(LastRow(some), DamagedClosing(2, Dos("dam.tfl"), 2));
  const support::Result whole = Run({"dam", "out3", "-x", "o*.*"});
  EXPECT_EQ(whole.exit_code, 0);
  EXPECT_EQ(LastRow(whole), Closing(1, Dos("dam.tfl")));
}

}  // namespace
