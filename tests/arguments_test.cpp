// What a script can hand the program that a DOS command line never could:
// empty arguments, arguments and paths past 255 characters, a root as the
// library, names no DOS file can have, standard descriptors closed, a
// library folder it may not write in. Each is refused with one line before
// anything is touched, or runs exactly as asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

using support::WriteFile;

// A relative path of directories below `root`, made on the host, `length`
// characters long.
std::string DirsOfLength(const std::string& root, size_t length) {
  std::string p;
  while (p.size() < length) {
    const size_t left = length - p.size() - (p.empty() ? 0 : 1);
    p += (p.empty() ? "" : "/") + std::string(left > 60 ? 50 : left, 'D');
  }
  fs::create_directories(root + "/" + p);
  return p;
}

using support::Show;

// The old library and a folder of texts in a scratch folder of their own.
class ArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(s_.path().empty());
    WriteFile(s_.Sub("LIB.TFL"), old_);
    WriteFile(s_.Sub("TEXTS/A.TXT"), "alpha");
  }

  support::Result Run(const std::vector<std::string>& args, const std::string& cwd = "") {
    support::RunOptions o;
    o.args = args;
    o.cwd = cwd.empty() ? s_.path() : cwd;
    o.stdin_bytes = "Desc\nAuthor\n";
    return support::RunProgram(o);
  }

  const support::Scratch s_{"/tmp/morvane-args_"};
  const std::string old_ = support::LibraryImage("Old", "Me", {{"OLD.TXT", "old"}});
};

// --- Text no DOS command line can hold.

struct HostileCase {
  const char* name;
  // The arguments, made from the scratch folder's host path.
  std::function<std::vector<std::string>(const std::string& root)> args;
  const char* refusal;
  // The working directory below the scratch folder ("" for the folder).
  std::function<std::string(const std::string& root)> cwd = nullptr;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const char kBadLibrary[] = "Invalid library filename.";
const char kBadDirectory[] = "Invalid directory name.";
const char kNoLibrary[] = "Specified library file does not exist.";
const char kNotADirectory[] = "Specified path is not a directory.";

const HostileCase kHostileCases[] = {
    {"EmptyLibraryCreating",
     [](const std::string&) {
       return std::vector<std::string>{"", "TEXTS"};
     },
     kBadLibrary},
    {"EmptyLibraryExtracting",
     [](const std::string&) {
       return std::vector<std::string>{"", "OUT", "-x"};
     },
     kBadLibrary},
    // An empty directory would be the root of the drive: the host's root.
    {"EmptyDirectoryCreating",
     [](const std::string&) {
       return std::vector<std::string>{"LIB", ""};
     },
     kBadDirectory},
    {"EmptyDirectoryExtracting",
     [](const std::string&) {
       return std::vector<std::string>{"LIB", "", "-x"};
     },
     kBadDirectory},
    // Cut to 255 characters this would be OLDLIB.TFL, which exists.
    {"LibraryArgumentOf256",
     [](const std::string& root) {
       const std::string dirs = DirsOfLength(root, 256 - 12);
       WriteFile(root + "/" + dirs + "/OLDLIB.TFL", "an existing library");
       return std::vector<std::string>{dirs + "/OLDLIB.TFL2", "TEXTS"};
     },
     kBadLibrary},
    // With ".TFL" it would pass 255 characters; cut, it would end ".TF".
    {"LibraryWithoutExtensionOf254",
     [](const std::string& root) {
       return std::vector<std::string>{DirsOfLength(root, 254 - 4) + "/LIB", "TEXTS"};
     },
     kBadLibrary},
    {"LibraryWhoseFullPathPasses255",
     [](const std::string&) {
       return std::vector<std::string>{"LIB.TFL", "../../TEXTS"};
     },
     kBadLibrary, [](const std::string& root) { return root + "/" + DirsOfLength(root, 250); }},
    {"DirectoryArgumentOf256",
     [](const std::string& root) {
       return std::vector<std::string>{"LIB", DirsOfLength(root, 256)};
     },
     kBadDirectory},
    {"DirectoryArgumentOf256Extracting",
     [](const std::string& root) {
       return std::vector<std::string>{"LIB", DirsOfLength(root, 256), "-x"};
     },
     kBadDirectory},
    {"DirectoryWhoseFullPathPasses255",
     [](const std::string& root) {
       return std::vector<std::string>{root + "/LIB.TFL", DirsOfLength(root, 250)};
     },
     kBadDirectory, [](const std::string& root) { return root; }},
    // A root, or a drive, names no file: ".TFL" would make a nameless one
    // there (the host's root a hidden /.TFL).
    {"RootAsLibraryCreating",
     [](const std::string&) {
       return std::vector<std::string>{"/", "TEXTS"};
     },
     kBadLibrary},
    {"RootAsLibraryExtracting",
     [](const std::string&) {
       return std::vector<std::string>{"\\", "OUT", "-x"};
     },
     kBadLibrary},
    {"DriveRootAsLibrary",
     [](const std::string&) {
       return std::vector<std::string>{"C:\\", "TEXTS"};
     },
     kBadLibrary},
    {"DriveAsLibrary",
     [](const std::string&) {
       return std::vector<std::string>{"c:", "TEXTS"};
     },
     kBadLibrary},
    {"FolderAsLibrary",
     [](const std::string&) {
       return std::vector<std::string>{"TEXTS/", "TEXTS"};
     },
     kBadLibrary},
    // A drive that does not exist: each check in its turn, the directory's
    // first, as on DOS.
    {"DirectoryOnAMissingDriveCreating",
     [](const std::string&) {
       return std::vector<std::string>{"LIB", "Q:\\TEXTS"};
     },
     "Specified path is not a directory."},
    {"LibraryOnAMissingDriveBehindAMissingDirectory",
     [](const std::string&) {
       return std::vector<std::string>{"Q:\\LIB", "NONE"};
     },
     "Specified path is not a directory."},
    {"LibraryOnAMissingDriveCreating",
     [](const std::string&) {
       return std::vector<std::string>{"Q:\\LIB", "TEXTS"};
     },
     kBadLibrary},
};

class HostileArgumentTest : public ArgumentsTest,
                            public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileArgumentTest, RefusedWithOneLineBeforeAnythingIsTouched) {
  const HostileCase& c = GetParam();
  const std::vector<std::string> args = c.args(s_.path());
  const std::string cwd = c.cwd ? c.cwd(s_.path()) : s_.path();
  const support::Tree before = support::Snapshot(s_.path());
  const support::Result r = Run(args, cwd);
  EXPECT_EQ(r.exit_code, 255) << Show(r);
  // The banner, then the one line.
  ASSERT_EQ(r.lines.size(), 4u) << Show(r);
  EXPECT_EQ(r.lines[3], c.refusal);
  EXPECT_EQ(support::Changed(before, support::Snapshot(s_.path())), std::vector<std::string>{});
  if (fs::exists("/.TFL")) {
    ADD_FAILURE() << "made /.TFL";
    fs::remove("/.TFL");
  }
}

INSTANTIATE_TEST_SUITE_P(Arguments, HostileArgumentTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Names no DOS file can have (a DOS command line holds no control code,
// and DOS makes no such file): as the library or the directory, in either
// mode, each gets the refusal its place always gets, and nothing is made.

struct DosLessName {
  const char* name;
  const char* text;
};

void PrintTo(const DosLessName& n, std::ostream* os) { *os << n.name; }

const DosLessName kDosLessNames[] = {
    {"AllWildcards", "*.*"},
    {"QuestionMark", "A?B"},
    {"WildcardsInBoth", "W*.?"},
    {"EscapeSequence", "\x1b[2J"},
    {"Newline", "TWO\nLINES"},
    {"Bar", "A|B"},
    {"LessThan", "A<B"},
    {"GreaterThan", "A>B"},
    {"Quote", "A\"B"},
    {"Con", "CON"},
    {"NulWithExtension", "nul.txt"},
    {"Aux", "AUX"},
    {"Prn", "PRN"},
    {"Com1", "COM1"},
    {"Lpt3WithExtension", "LPT3.TFL"},
};

class DosLessNameTest : public ArgumentsTest, public ::testing::WithParamInterface<DosLessName> {};

TEST_P(DosLessNameTest, GetsTheRefusalOfItsPlaceAndNothingIsMade) {
  const std::string name = GetParam().text;
  const struct {
    std::vector<std::string> args;
    const char* refusal;
  } kRoles[] = {
      {{name, "TEXTS"}, kBadLibrary},
      {{name, "TEXTS", "-x"}, kNoLibrary},
      {{"LIB", name}, kNotADirectory},
      {{"LIB", name, "-x"}, kBadDirectory},
  };
  for (const auto& role : kRoles) {
    SCOPED_TRACE(role.args[0] + " " + role.args[1]);
    const support::Tree before = support::Snapshot(s_.path());
    const support::Result r = Run(role.args);
    EXPECT_EQ(r.exit_code, 255) << Show(r);
    ASSERT_EQ(r.lines.size(), 4u) << Show(r);
    EXPECT_EQ(r.lines[3], role.refusal);
    EXPECT_EQ(support::Changed(before, support::Snapshot(s_.path())), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Arguments, DosLessNameTest, ::testing::ValuesIn(kDosLessNames),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A drive alone is its current directory, as on DOS (C:NAME is NAME in
// the current directory of C:); its root is named C:\.

TEST_F(ArgumentsTest, ADriveAloneIsItsCurrentDirectory) {
  const std::string member = "MV" + std::to_string(getpid() % 100000) + ".TXT";
  WriteFile(s_.Sub("WORK/LIB.TFL"), support::LibraryImage("Here", "Me", {{member, "here"}}));
  const support::Result x = Run({"LIB", "c:", "-x"}, s_.Sub("WORK"));
  EXPECT_EQ(x.exit_code, 0) << Show(x);
  EXPECT_EQ(support::ReadFile(s_.Sub("WORK/" + member)), "here");
  EXPECT_FALSE(fs::exists("/" + member)) << "unpacked into the host's root";
  fs::remove("/" + member);
  const support::Result c = Run({"LIB2", "C:"}, s_.Sub("WORK"));
  EXPECT_EQ(c.exit_code, 0) << Show(c);
  EXPECT_EQ(support::LastLine(c),
            "Library \"" + s_.Dos() + "\\WORK\\LIB2.TFL\" successfully created [2 files]");
}

// --- Standard descriptors closed at start: none of the program's own files
// takes their numbers (the screen would go into the library, the keys come
// from it), and a closed input at a prompt is the end of the input.

struct ClosedCase {
  const char* name;
  std::vector<int> closed;
  std::vector<std::string> args;
  int exit_code;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

const ClosedCase kClosedCases[] = {
    {"InputClosedAtAPrompt", {0}, {"LIB", "TEXTS", "-r"}, 255},
    {"InputClosedNoPrompt", {0}, {"LIB", "TEXTS"}, 0},
    {"OutputClosed", {1}, {"LIB", "TEXTS"}, 0},
    {"ErrorsClosed", {2}, {"LIB", "TEXTS"}, 0},
    {"AllThreeClosed", {0, 1, 2}, {"LIB", "TEXTS"}, 0},
    {"AllThreeClosedExtracting", {0, 1, 2}, {"LIB", "OUT", "-x"}, 0},
};

class ClosedDescriptorTest : public ArgumentsTest,
                             public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedDescriptorTest, RunsAsAskedAndWritesNothingElse) {
  const ClosedCase& c = GetParam();
  support::RunOptions o;
  o.args = c.args;
  o.cwd = s_.path();
  o.closed_fds = c.closed;
  o.timeout_seconds = 20;
  const support::Result r = support::RunProgram(o);
  ASSERT_FALSE(r.timed_out) << "the run waited for ever";
  EXPECT_EQ(r.exit_code, c.exit_code) << Show(r);
  const bool output = std::find(c.closed.begin(), c.closed.end(), 1) == c.closed.end();
  if (output) {
    EXPECT_EQ(support::LastLine(r),
              c.exit_code == 0
                  ? "Library \"" + s_.Dos() + "\\LIB.TFL\" successfully created [1 files]"
                  : "Input ended before the line was entered.");
  } else {
    EXPECT_EQ(r.out, "");
  }
  const bool extracting = c.args.size() == 3 && c.args[2] == "-x";
  const std::string expected = c.exit_code != 0 || extracting
                                   ? old_
                                   : support::LibraryImage("Old", "Me", {{"A.TXT", "alpha"}});
  EXPECT_EQ(support::ReadFile(s_.Sub("LIB.TFL")), expected);
  EXPECT_FALSE(fs::exists(s_.Sub(support::TemporaryOf("LIB.TFL"))));
  if (extracting) {
    EXPECT_EQ(support::ReadFile(s_.Sub("OUT/OLD.TXT")), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptorTest, ::testing::ValuesIn(kClosedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A library folder the run may not write in: refused with a line that
// says so.

TEST_F(ArgumentsTest, ALibraryFolderWithoutWritePermissionIsRefusedSaying) {
  WriteFile(s_.Sub("RO/LIB.TFL"), old_);
  ASSERT_EQ(chmod(s_.Sub("RO").c_str(), 0555), 0);
  support::RunOptions o;
  o.args = {"RO/LIB", "TEXTS"};
  o.cwd = s_.path();
  if (geteuid() == 0) {
    // Root may write anywhere: the run is made by nobody, who may read the
    // folders but not write in them.
    ASSERT_EQ(chmod(s_.path().c_str(), 0755), 0);
    o.uid = 65534;
    o.gid = 65534;
  }
  const support::Tree before = support::Snapshot(s_.path());
  const support::Result r = support::RunProgram(o);
  EXPECT_EQ(r.exit_code, 255) << Show(r);
  EXPECT_EQ(support::LastLine(r), "No permission to write in the library's directory.");
  EXPECT_EQ(support::Changed(before, support::Snapshot(s_.path())), std::vector<std::string>{});
  chmod(s_.Sub("RO").c_str(), 0755);
}

}  // namespace
