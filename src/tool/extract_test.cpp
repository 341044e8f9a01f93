// Extraction run whole in-process, where the platform can be made to fail:
// which failure stops the run, where the report says it stopped, what the
// progress line shows at that moment, and what is left on disk.
#include "tool/extract.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "doubles/fake_platform.h"
#include "doubles/faulty_platform.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_morvane.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace {

using doubles::FaultSpec;
using doubles::Op;

std::string Entry(const std::string& name, uint32_t offset, uint16_t size) {
  return support::TextField(name, 12) + support::LittleEndian(offset, 4) +
         support::LittleEndian(size, 2);
}

const std::vector<support::Member> kMembers = {
    {"LONGNAME.TXT", "the first member"},
    {"B.TXT", "second"},
    {"C.TXT", ""},
};

struct Extraction {
  support::Scratch tmp;
  doubles::FakePlatform fake{{{'C', tmp.path(), {}}}};
  doubles::FaultyPlatform faulty{&fake};
  int exit_code = -1;

  explicit Extraction(const std::string& library) {
    support::WriteFile(tmp.Sub("LIB.TFL"), library);
  }

  void Go(const std::vector<std::string>& args = {"C:\\LIB.TFL", "C:\\OUT", "-x"}) {
    fake.args = {"C:\\MORVANE.COM"};
    fake.args.insert(fake.args.end(), args.begin(), args.end());
    exit_code = support::RunMorvane(&faulty);
  }
  std::string LastRow() const {
    const std::vector<std::string> rows = fake.Transcript();
    return rows.empty() ? std::string() : rows.back();
  }
  std::string Out(const std::string& name) const {
    return support::ReadFile(tmp.Sub("OUT/" + name));
  }
};

TEST(ExtractRun, NoCopyBufferStopsWith203BeforeAnyMember) {
  Extraction run(support::LibraryImage("", "", kMembers));
  run.fake.allocation_fails = true;
  run.Go();
  EXPECT_EQ(run.exit_code, 203);
  EXPECT_EQ(run.fake.stdout_text,
            "Runtime error 203 at 0121:0000.\r\n"
            "no memory for the copy buffer (no member extracted)\r\n");
  EXPECT_EQ(run.LastRow(), "Extracting textfiles from library ...");
  EXPECT_EQ(support::Snapshot(run.tmp.Sub("OUT")), support::Tree{});
  EXPECT_TRUE(run.faulty.OpenHandles().empty());
}

struct Stop {
  const char* label;
  FaultSpec fault;
  int exit_code;
  const char* report;
  const char* last_row;
  support::Tree out;  // what the directory holds afterwards
};

FaultSpec Fail(Op op, uint32_t at, platform::DosError error) {
  FaultSpec f;
  f.kind = FaultSpec::Kind::kError;
  f.ops = doubles::Bit(op);
  f.at = at;
  f.error = error;
  return f;
}

FaultSpec FullDisk(uint32_t at) {
  FaultSpec f;
  f.kind = FaultSpec::Kind::kShortWrite;
  f.at = at;
  return f;
}

// Each stop's report is followed by its cause in words: the file, what
// went wrong, and how many members were extracted whole.
TEST(ExtractRun, AFailureStopsAtItsOwnSiteNamingTheMember) {
  const support::Tree first = {{"LONGNAME.TXT", "the first member"}};
  // Reads: the pre-load's header, the header, the index, then one per
  // member. Closes: the pre-load's, one per member, the library's.
  const Stop stops[] = {
      {"header read",
       Fail(Op::kRead, 2, 5),
       5,
       "Runtime error 005 at 0101:0000.\r\n"
       "Cannot read C:\\LIB.TFL: access denied (no member extracted)\r\n",
       "Reading library header ...",
       {}},
      {"index read",
       Fail(Op::kRead, 3, 6),
       6,
       "Runtime error 006 at 0111:0001.\r\n"
       "Cannot read C:\\LIB.TFL: failed (no member extracted)\r\n",
       "Loading library index ...",
       {}},
      // From here on the longer name before is gone from the progress line.
      // Member 2 lies one byte after member 1's end: only it needs a seek.
      {"seek", Fail(Op::kSeek, 1, 25), 25,
       "Runtime error 025 at 0401:0002.\r\n"
       "Cannot seek in C:\\LIB.TFL: seek error (1 of 3 members extracted)\r\n",
       "Extracting: C:\\OUT\\B.TXT", first},
      {"create", Fail(Op::kCreate, 2, 4), 103,
       "Runtime error 103 at 0402:0002.\r\n"
       "Cannot create C:\\OUT\\B.TXT: too many open files (1 of 3 members extracted)\r\n",
       "Extracting: C:\\OUT\\B.TXT", first},
      // An unguarded read leaves its code for the close's guard. A member
      // new to the folder that failed is taken out again.
      {"data read", Fail(Op::kRead, 5, 30), 30,
       "Runtime error 030 at 0402:0002.\r\n"
       "Cannot read C:\\LIB.TFL: read fault (1 of 3 members extracted)\r\n",
       "Extracting: C:\\OUT\\B.TXT", first},
      {"full disk", FullDisk(2), 101,
       "Runtime error 101 at 0402:0002.\r\n"
       "Cannot write C:\\OUT\\B.TXT: disk full (1 of 3 members extracted)\r\n",
       "Extracting: C:\\OUT\\B.TXT", first},
      {"member close", Fail(Op::kClose, 3, 31), 31,
       "Runtime error 031 at 0402:0002.\r\n"
       "Cannot close C:\\OUT\\B.TXT: general failure (1 of 3 members extracted)\r\n",
       "Extracting: C:\\OUT\\B.TXT", first},
      // After the closing line; every member is complete.
      {"library close",
       Fail(Op::kClose, 5, 6),
       6,
       "Runtime error 006 at 0503:0000.\r\n"
       "Cannot close C:\\LIB.TFL: failed (3 of 3 members extracted)\r\n",
       "3 files extracted successfully from library \"C:\\LIB.TFL\"",
       {{"LONGNAME.TXT", "the first member"}, {"B.TXT", "second"}, {"C.TXT", ""}}},
  };
  // The members with one byte between the first and the second, so that
  // the second is the one member that needs a seek.
  std::string library = support::LibraryImage("", "", kMembers);
  const size_t second = library.size() - std::string("second").size();
  library.insert(second, "-");
  for (size_t entry : {1u, 2u}) {
    const size_t at = 75 + 19 * entry + 13;
    library.replace(at, 4, support::LittleEndian(static_cast<uint8_t>(library[at]) + 1u, 4));
  }
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.label);
    Extraction run(library);
    run.faulty.first = s.fault;
    run.Go();
    EXPECT_EQ(run.exit_code, s.exit_code) << run.faulty.LogText();
    EXPECT_EQ(run.fake.stdout_text, s.report);
    EXPECT_EQ(run.LastRow(), s.last_row);
    EXPECT_EQ(support::Snapshot(run.tmp.Sub("OUT")), s.out);
    EXPECT_EQ(support::ReadFile(run.tmp.Sub("LIB.TFL")), library);
    EXPECT_TRUE(run.faulty.OpenHandles().empty());
  }
}

// Members taken by name count as the run's whole: "of M" is how many the
// names took, not how many the library holds.
TEST(ExtractRun, AFailureCountsTheMembersTheNamesTook) {
  Extraction run(support::LibraryImage("", "", kMembers));
  run.faulty.first = Fail(Op::kCreate, 2, 4);
  run.Go({"C:\\LIB.TFL", "C:\\OUT", "-x", "longname.txt", "B.*"});
  EXPECT_EQ(run.exit_code, 103);
  EXPECT_EQ(run.fake.stdout_text,
            "Runtime error 103 at 0402:0002.\r\n"
            "Cannot create C:\\OUT\\B.TXT: too many open files (1 of 2 members extracted)\r\n");
}

// The manual's table of error numbers and their words is what the program
// says: each number the platform may give, made the failure of the header's
// read, is told in the table's words.
TEST(ExtractRun, TheManualsTableOfCausesIsWhatTheProgramSays) {
  const std::string page = support::ReadFile(std::string(MORVANE_SOURCE_DIR) + "/doc/morvane.1");
  const size_t start = page.find("Code\tWords\n_\n");
  ASSERT_NE(start, std::string::npos);
  const size_t end = page.find(".TE", start);
  std::istringstream rows(page.substr(start, end - start));
  std::string row;
  std::getline(rows, row);
  std::getline(rows, row);
  int checked = 0;
  while (std::getline(rows, row)) {
    const size_t tab = row.find('\t');
    ASSERT_NE(tab, std::string::npos) << row;
    const int code = std::stoi(row.substr(0, tab));
    // Those the program makes itself are met in their own tests.
    if (code >= 100) continue;
    SCOPED_TRACE(row);
    Extraction run(support::LibraryImage("", "", kMembers));
    run.faulty.first = Fail(Op::kRead, 2, static_cast<platform::DosError>(code));
    run.Go();
    EXPECT_EQ(run.exit_code, code);
    const std::string tail =
        "\r\nCannot read C:\\LIB.TFL: " + row.substr(tab + 1) + " (no member extracted)\r\n";
    EXPECT_TRUE(run.fake.stdout_text.size() > tail.size() &&
                run.fake.stdout_text.compare(run.fake.stdout_text.size() - tail.size(), tail.size(),
                                             tail) == 0)
        << run.fake.stdout_text;
    ++checked;
  }
  EXPECT_GE(checked, 15);
}

// Over files of the members' names: a member is written beside the old file
// and put in its place only when whole, so that a failure leaves the old
// file as it was, the report as for a new name, and no side file behind;
// with DOS's rename the old file goes right before. A break after a member
// stops the run there, that member whole.
TEST(ExtractRun, AFailureOrABreakOverAnExistingFileLeavesThatFileWhole) {
  const support::Tree old = {{"B.TXT", "the old B"}, {"C.TXT", "the old C"}};
  const support::Tree done = {
      {"LONGNAME.TXT", "the first member"}, {"B.TXT", "second"}, {"C.TXT", ""}};
  struct Case {
    const char* label;
    FaultSpec fault;
    bool dos_rename;
    int break_at_poll;
    int exit_code;
    const char* report;
    support::Tree out;
  };
  const support::Tree first_only = {
      {"LONGNAME.TXT", "the first member"}, {"B.TXT", "the old B"}, {"C.TXT", "the old C"}};
  const support::Tree two = {
      {"LONGNAME.TXT", "the first member"}, {"B.TXT", "second"}, {"C.TXT", "the old C"}};
  // Told at the member's own name, never the side file's.
  const char* const kFullB =
      "Runtime error 101 at 0402:0002.\r\n"
      "Cannot write C:\\OUT\\B.TXT: disk full (1 of 3 members extracted)\r\n";
  const char* const kDeniedB =
      "Runtime error 103 at 0402:0002.\r\n"
      "Cannot create C:\\OUT\\B.TXT: access denied (1 of 3 members extracted)\r\n";
  const Case cases[] = {
      {"whole", {}, false, 0, 0, "", done},
      {"whole, DOS rename", {}, true, 0, 0, "", done},
      {"data read", Fail(Op::kRead, 5, 30), false, 0, 30,
       "Runtime error 030 at 0402:0002.\r\n"
       "Cannot read C:\\LIB.TFL: read fault (1 of 3 members extracted)\r\n",
       first_only},
      {"full disk", FullDisk(2), false, 0, 101, kFullB, first_only},
      {"full disk, DOS rename", FullDisk(2), true, 0, 101, kFullB, first_only},
      {"side file close", Fail(Op::kClose, 3, 31), false, 0, 31,
       "Runtime error 031 at 0402:0002.\r\n"
       "Cannot close C:\\OUT\\B.TXT: general failure (1 of 3 members extracted)\r\n",
       first_only},
      {"rename", Fail(Op::kReplace, 1, 5), false, 0, 103, kDeniedB, first_only},
      {"old file not removed, DOS rename", Fail(Op::kDelete, 1, 5), true, 0, 103, kDeniedB,
       first_only},
      {"break after member 2", {}, false, 2, 255, "", two},
      {"break after member 2, DOS rename", {}, true, 2, 255, "", two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Extraction run(support::LibraryImage("", "", kMembers));
    for (const auto& [name, text] : old) support::WriteFile(run.tmp.Sub("OUT/" + name), text);
    run.faulty.first = c.fault;
    run.fake.replace_overwrites = !c.dos_rename;
    run.fake.break_at_poll = c.break_at_poll;
    run.Go();
    EXPECT_EQ(run.exit_code, c.exit_code) << run.faulty.LogText();
    EXPECT_EQ(run.fake.stdout_text, c.report);
    EXPECT_EQ(run.fake.teletype_text, c.break_at_poll != 0 ? "^C\r\n" : "");
    EXPECT_EQ(support::Snapshot(run.tmp.Sub("OUT")), c.out);
    EXPECT_TRUE(run.faulty.OpenHandles().empty());
  }
}

// A side name taken already (a file of the user's, or a killed run's
// leftover) is left alone and the next one is used.
TEST(ExtractRun, ASideNameTakenAlreadyIsLeftAlone) {
  Extraction run(support::LibraryImage("", "", {{"B.TXT", "new"}}));
  support::WriteFile(run.tmp.Sub("OUT/B.TXT"), "old");
  support::WriteFile(run.tmp.Sub("OUT/B.$$0"), "someone's");
  run.Go();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(support::Snapshot(run.tmp.Sub("OUT")),
            (support::Tree{{"B.$$0", "someone's"}, {"B.TXT", "new"}}));
}

TEST(ExtractRun, AShortIndexStopsInTheEntryItEnds) {
  const std::string lib = std::string(1, '\3') + support::TextField("", 36) +
                          support::TextField("", 36) + Entry("A", 0, 0) +
                          support::TextField("B", 12) + "\1\2";
  Extraction run(lib);
  run.Go();
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_EQ(run.fake.stdout_text,
            "Runtime error 100 at 0112:0002.\r\n"
            "Cannot read C:\\LIB.TFL: file ends early (no member extracted)\r\n");
  EXPECT_EQ(run.LastRow(), "Loading library index ...");
}

TEST(ExtractRun, AProgressTextWiderThanTheRowMovesTheProgressLineDown) {
  std::string dir = "C:";
  for (int level = 0; level < 8; ++level) dir += "\\D2345678";
  Extraction run(support::LibraryImage("", "", {{"A.TXT", "a"}}));
  run.Go({"C:\\LIB.TFL", dir, "-x"});
  EXPECT_EQ(run.exit_code, 0);
  const std::string progress = "Extracting: " + dir + "\\A.TXT";
  ASSERT_GT(progress.size(), 80u);
  const std::vector<std::string> rows = run.fake.Transcript();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], progress.substr(0, 80));
  EXPECT_EQ(rows.back(), "1 files extracted successfully from library \"C:\\LIB.TFL\"");
  // The closing line ends with the cursor at the start of the next row.
  uint8_t col = 0, row = 0;
  run.fake.GetCursor(&col, &row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, rows.size() - run.fake.scrolled_rows.size());
}

// A path the short string cannot hold would lose the name's tail and make
// another file than the entry names.
TEST(ExtractRun, ANameThatDoesNotFitBehindTheDirectoryStopsTheRun) {
  std::string dir = "C:\\OUT";
  while (dir.size() < 248) dir += "\\.";
  Extraction run(support::LibraryImage("", "", {{"A.TXT", "a"}, {"ABCDEFGH.TXT", "long"}}));
  support::MakeDirs(run.tmp.Sub("OUT"));
  run.Go({"C:\\LIB.TFL", dir, "-x"});
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.LastRow(), "Library entry 2 does not fit in the extraction path: \"ABCDEFGH.TXT\"");
  EXPECT_EQ(support::Snapshot(run.tmp.Sub("OUT")), (support::Tree{{"A.TXT", "a"}}));
}

// A short relative directory inside a deep current one: the path as typed
// fits, the full one would not.
TEST(ExtractRun, ANameWhoseFullPathPasses255StopsTheRun) {
  std::string host;
  std::string full = "C:";
  while (full.size() < 236) {
    host += "/D2345678";
    full += "\\D2345678";
  }
  host += "/D2";
  full += "\\D2";
  Extraction run(support::LibraryImage("", "", {{"A.TXT", "a"}, {"ABCDEFGH.TXT", "long"}}));
  support::MakeDirs(run.tmp.Sub(host.substr(1) + "/OUT"));
  ASSERT_EQ(run.fake.ChangeDir(support::Short(full)), platform::kOk);
  // C:\D2345678...\OUT\A.TXT fits, ...\OUT\ABCDEFGH.TXT would be 256 long.
  ASSERT_EQ(full.size() + 5 + 12, 256u);
  run.Go({"C:\\LIB.TFL", "OUT", "-x"});
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.LastRow(), "Library entry 2 does not fit in the extraction path: \"ABCDEFGH.TXT\"");
  EXPECT_EQ(support::Snapshot(run.tmp.Sub(host.substr(1) + "/OUT")),
            (support::Tree{{"A.TXT", "a"}}));
}

}  // namespace
