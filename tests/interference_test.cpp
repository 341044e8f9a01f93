// Other processes at work in the same folder at the worst moment: another
// run, a sibling library's run, something put at the temporary's name, the
// working folder removed. Each race is made to happen at one chosen moment:
// the program (the tests' build of it) stops itself there, the test does
// what the other process would, and the run goes on. No library is ever
// damaged or reported made when it is not in place, and nothing outside
// changes.
#include <gtest/gtest.h>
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
using support::LibraryImage;
using support::Member;
using support::Show;
using support::WriteFile;

const std::string kOld = LibraryImage("Old", "Me", {{"OLD.TXT", "old"}});
const char kGiveWay[] = "Library is being created by another run.";

// Enough texts that a creation makes many writes: a pause at one of them
// finds the temporary made and half written.
std::vector<Member> Texts(char tag) {
  std::vector<Member> texts;
  for (int i = 0; i < 12; ++i) {
    texts.push_back({"T" + std::to_string(10 + i) + ".TXT", std::string(15000, tag)});
  }
  return texts;
}

class InterferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(s_.path().empty());
    WriteFile(Sub("LIB.TFL"), kOld);
    for (const Member& m : Texts('a')) WriteFile(Sub("A/" + m.name), m.data);
    for (const Member& m : Texts('b')) WriteFile(Sub("B/" + m.name), m.data);
    WriteFile(Sub("OUTSIDE/VICTIM.TXT"), "the victim's own bytes");
  }

  std::string Sub(const std::string& rel) const { return s_.Sub(rel); }

  support::RunOptions Options(std::vector<std::string> args) const {
    support::RunOptions o;
    o.args = std::move(args);
    o.cwd = s_.path();
    o.stdin_bytes = "Typed\nAnew\n";
    o.timeout_seconds = 30;
    return o;
  }
  support::Result Run(std::vector<std::string> args) const {
    return support::RunProgram(Options(std::move(args)));
  }
  // `args` stopped at `pause_at`, with `meanwhile` done there.
  support::Result RunStopped(std::vector<std::string> args, const std::string& pause_at,
                             const std::function<void()>& meanwhile) const {
    support::RunOptions o = Options(std::move(args));
    o.program = MORVANE_INSTRUMENTED_BINARY;
    o.pause_at = pause_at;
    o.while_paused = meanwhile;
    support::Result r = support::RunProgram(o);
    EXPECT_TRUE(r.paused) << "the run never came to " << pause_at << "\n" << Show(r);
    EXPECT_FALSE(r.timed_out);
    return r;
  }
  std::string Success(const std::string& lib, int files) const {
    return "Library \"" + s_.Dos() + "\\" + lib + "\" successfully created [" +
           std::to_string(files) + " files]";
  }

  support::Scratch s_{"/tmp/morvane-interfere_"};
};

// An extraction into the side folder writes a member named as the temporary
// of a creation at work there: the creation's file is never opened for
// writing, the extraction fails at that member as at any file it cannot
// make, and the creation installs its library whole.
TEST_F(InterferenceTest, AnExtractionNeverTruncatesTheTemporaryOfACreationAtWork) {
  const std::string temporary = support::TemporaryOf("LIB.TFL");
  WriteFile(Sub("EVIL.TFL"),
            LibraryImage("Evil", "Me", {{"FIRST.TXT", "first"}, {"LIB.TFL", "overwritten"}}));
  support::Result x;
  const support::Result c = RunStopped({"LIB", "A"}, "write:6", [&] {
    ASSERT_TRUE(fs::exists(Sub(temporary)));
    x = Run({"EVIL.TFL", side_names::kTemporaryFolder, "-x"});
  });
  EXPECT_EQ(x.exit_code, 103) << Show(x);
  ASSERT_GE(x.lines.size(), 2u);
  EXPECT_EQ(x.lines[x.lines.size() - 2], "Runtime error 103 at 0402:0002.");
  EXPECT_EQ(support::LastLine(x), std::string("Cannot create ") + side_names::kTemporaryFolder +
                                      "\\LIB.TFL: in use by another program (1 of 2 members "
                                      "extracted)");
  EXPECT_EQ(support::ReadFile(Sub(std::string(side_names::kTemporaryFolder) + "/FIRST.TXT")),
            "first");
  ASSERT_EQ(c.exit_code, 0) << Show(c);
  EXPECT_EQ(support::LastLine(c), Success("LIB.TFL", 12));
  EXPECT_EQ(support::ReadFile(Sub("LIB.TFL")), LibraryImage("Old", "Me", Texts('a')));
  EXPECT_FALSE(fs::exists(Sub(temporary)));
}

// Something else put at the temporary's name while the run writes, or in
// the moment between the last look and the rename: never reported as made.
struct SwapCase {
  const char* name;
  const char* pause_at;
  // What is put at the temporary's name; `dir` is the scratch folder.
  std::function<void(const std::string& temporary, const std::string& dir)> swap;
  // Whether the old library is still in place afterwards: a swap before the
  // last look is seen before anything moves.
  bool old_kept;
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

const SwapCase kSwapCases[] = {
    {"LinkWhileWriting", "write:6",
     [](const std::string& t, const std::string&) {
       fs::remove(t);
       fs::create_symlink("OUTSIDE/VICTIM.TXT", t);
     },
     true},
    {"OtherFileWhileWriting", "write:6",
     [](const std::string& t, const std::string& dir) {
       fs::remove(t);
       WriteFile(dir + "/PLANTED", "planted");
       fs::rename(dir + "/PLANTED", t);
     },
     true},
    {"TemporaryGoneWhileWriting", "write:6",
     [](const std::string& t, const std::string&) { fs::remove(t); }, true},
    {"LinkRightBeforeTheRename", "rename",
     [](const std::string& t, const std::string&) {
       fs::remove(t);
       fs::create_symlink("OUTSIDE/VICTIM.TXT", t);
     },
     false},
};

class SwappedTemporaryTest : public InterferenceTest,
                             public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwappedTemporaryTest, NeverReportedMadeAndNothingOutsideChanges) {
  const SwapCase& c = GetParam();
  const std::string temporary = Sub(support::TemporaryOf("LIB.TFL"));
  const support::Result r =
      RunStopped({"LIB", "A"}, c.pause_at, [&] { c.swap(temporary, s_.path()); });
  EXPECT_NE(r.exit_code, 0) << Show(r);
  EXPECT_EQ(r.out.find("successfully created"), std::string::npos) << Show(r);
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[r.lines.size() - 2], "Runtime error 005 at 0309:0000.") << Show(r);
  // The line after names the step that found it: the temporary's rename.
  EXPECT_EQ(support::LastLine(r).rfind("Cannot rename ", 0), 0u) << Show(r);
  EXPECT_EQ(support::ReadFile(Sub("OUTSIDE/VICTIM.TXT")), "the victim's own bytes");
  struct stat st;
  const bool lib_there = lstat(Sub("LIB.TFL").c_str(), &st) == 0;
  EXPECT_FALSE(lib_there && S_ISLNK(st.st_mode)) << "the library's name is a link now";
  if (c.old_kept) {
    EXPECT_EQ(support::ReadFile(Sub("LIB.TFL")), kOld);
  }
}

INSTANTIATE_TEST_SUITE_P(Interference, SwappedTemporaryTest, ::testing::ValuesIn(kSwapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// LIB.TFL and LIB.DAT in one folder have temporaries and backups of their
// own, and so has LIBAO5IG.TFL, whose hashed side names of old were LIB.TFL's:
// a run on one never waits for, removes or restores the other's. A library
// named as the other run's temporary, today's or an earlier version's, is
// refused and leaves that run whole.
TEST_F(InterferenceTest, SiblingLibrariesShareNothing) {
  WriteFile(Sub("LIB.DAT"), kOld);
  support::Result sibling, hashed, same;
  std::vector<support::Result> as_temporary;
  const support::Result c = RunStopped({"LIB", "A"}, "write:6", [&] {
    sibling = Run({"LIB.DAT", "B"});
    hashed = Run({"LIBAO5IG.TFL", "B"});
    same = Run({"LIB", "B"});
    for (const std::string& name : {support::TemporaryOf("LIB.TFL"), support::BackupOf("LIB.TFL"),
                                    std::string("LIB0N27D.$$$"), std::string("LIB.$$~")}) {
      as_temporary.push_back(Run({name, "B"}));
    }
  });
  EXPECT_EQ(sibling.exit_code, 0) << Show(sibling);
  EXPECT_EQ(support::ReadFile(Sub("LIB.DAT")), LibraryImage("Old", "Me", Texts('b')));
  EXPECT_EQ(hashed.exit_code, 0) << Show(hashed);
  EXPECT_EQ(support::ReadFile(Sub("LIBAO5IG.TFL")), LibraryImage("Typed", "Anew", Texts('b')));
  EXPECT_EQ(same.exit_code, 255) << Show(same);
  EXPECT_EQ(support::LastLine(same), kGiveWay);
  for (const support::Result& r : as_temporary) {
    EXPECT_EQ(r.exit_code, 255) << Show(r);
    EXPECT_EQ(support::LastLine(r), "Invalid library filename.");
  }
  EXPECT_FALSE(fs::exists(Sub("LIB0N27D.$$$")));
  EXPECT_FALSE(fs::exists(Sub("LIB.$$~")));
  ASSERT_EQ(c.exit_code, 0) << Show(c);
  EXPECT_EQ(support::ReadFile(Sub("LIB.TFL")), LibraryImage("Old", "Me", Texts('a')));

  // What a DOS replace of LIB.TFL cut short leaves (the old one aside, the
  // name free) is set right by a run on LIB.TFL alone.
  fs::remove(Sub("LIB.TFL"));
  WriteFile(Sub(support::BackupOf("LIB.TFL")), kOld);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"LIB.DAT", "B"}, std::vector<std::string>{"LIB.DAT", "O", "-x"}}) {
    const support::Result r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << Show(r);
    EXPECT_EQ(support::ReadFile(Sub(support::BackupOf("LIB.TFL"))), kOld) << args[1];
    EXPECT_FALSE(fs::exists(Sub("LIB.TFL"))) << args[1];
  }
  const support::Result restored = Run({"LIB", "O", "-x"});
  EXPECT_EQ(restored.exit_code, 0) << Show(restored);
  EXPECT_EQ(support::ReadFile(Sub("LIB.TFL")), kOld);
  EXPECT_FALSE(fs::exists(Sub(support::BackupOf("LIB.TFL"))));
}

// Another creation of the same library takes the temporary for a leftover
// and removes it in the moment between its exclusive making and its lock,
// then finishes: this run makes it again and finishes too, never calling
// the library's name invalid.
TEST_F(InterferenceTest, ATemporaryTakenBeforeItIsHeldIsMadeAgain) {
  support::Result other;
  const support::Result c = RunStopped({"LIB", "A"}, "lock", [&] { other = Run({"LIB", "B"}); });
  EXPECT_EQ(other.exit_code, 0) << Show(other);
  ASSERT_EQ(c.exit_code, 0) << Show(c);
  EXPECT_EQ(support::LastLine(c), Success("LIB.TFL", 12));
  EXPECT_EQ(support::ReadFile(Sub("LIB.TFL")), LibraryImage("Old", "Me", Texts('a')));
  EXPECT_FALSE(fs::exists(Sub(support::TemporaryOf("LIB.TFL"))));
}

// The working folder removed before the run: relative names name nothing
// (they used to name the host's root), absolute ones work as ever.
struct GoneCase {
  const char* name;
  std::function<std::vector<std::string>(const std::string& dir)> args;
  int exit_code;
  std::string last_line;  // "" for the mode's closing line
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

// Names no host root holds, checked there afterwards.
const char kRootLib[] = "MVGONE41.TFL";
const char kRootDir[] = "MVGONE41";

const GoneCase kGoneCases[] = {
    {"RelativeLibrary",
     [](const std::string& d) {
       return std::vector<std::string>{"MVGONE41", d + "/A"};
     },
     255, "Invalid library filename."},
    {"RelativeDirectoryExtracting",
     [](const std::string& d) {
       return std::vector<std::string>{d + "/LIB.TFL", kRootDir, "-x"};
     },
     255, "Invalid directory name."},
    {"RelativeDirectoryCreating",
     [](const std::string& d) {
       return std::vector<std::string>{d + "/LIB.TFL", kRootDir};
     },
     255, "Specified path is not a directory."},
    {"AbsoluteNamesCreating",
     [](const std::string& d) {
       return std::vector<std::string>{d + "/LIB.TFL", d + "/A"};
     },
     0, ""},
    {"AbsoluteNamesExtracting",
     [](const std::string& d) {
       return std::vector<std::string>{d + "/LIB.TFL", d + "/B", "-x"};
     },
     0, ""},
    // Making a directory leaves the current one as it was, which cannot be
    // done when it is gone: nothing is made.
    {"AbsoluteNewDirectoryExtracting",
     [](const std::string& d) {
       return std::vector<std::string>{d + "/LIB.TFL", d + "/NEW", "-x"};
     },
     255, "Invalid directory name."},
};

class GoneFolderTest : public InterferenceTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneFolderTest, RelativeNamesNeverResolveFromTheRoot) {
  const GoneCase& c = GetParam();
  ASSERT_FALSE(fs::exists(std::string("/") + kRootLib));
  ASSERT_FALSE(fs::exists(std::string("/") + kRootDir));
  fs::create_directory(Sub("GONE"));
  support::RunOptions o = Options(c.args(s_.path()));
  o.cwd = Sub("GONE");
  o.remove_cwd = true;
  const support::Result r = support::RunProgram(o);
  EXPECT_EQ(r.exit_code, c.exit_code) << Show(r);
  if (!c.last_line.empty()) {
    EXPECT_EQ(support::LastLine(r), c.last_line);
  }
  std::error_code ec;
  EXPECT_FALSE(fs::exists(std::string("/") + kRootLib)) << "made in the host's root";
  EXPECT_FALSE(fs::exists(std::string("/") + kRootDir)) << "made in the host's root";
  fs::remove_all(std::string("/") + kRootLib, ec);
  fs::remove_all(std::string("/") + kRootDir, ec);
  if (c.exit_code != 0) {
    EXPECT_EQ(support::ReadFile(Sub("LIB.TFL")), kOld);
  }
}

INSTANTIATE_TEST_SUITE_P(Interference, GoneFolderTest, ::testing::ValuesIn(kGoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
