/*
 * Runs SwitchGiven over a table of argument lists, and IsCommandWord over words it must accept or
 * reject. Check replaces the fake platform's arguments before each lookup, so one fixture serves
 * all the rows. The table is run once for each setting of the slash separator, and a separate list
 * of 255 arguments exercises the end of the scan.
 */
#include "util/switches.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "doubles/fake_platform.h"
#include "doubles/in_process.h"
#include "support/scratch.h"

namespace {

struct SwitchCase {
  const char* what;
  std::vector<std::string> args;  // args[0] is the program's own path
  const char* sw;
  bool given;
};

// Lets a failed expectation name its row in words.
std::ostream& operator<<(std::ostream& os, const SwitchCase& c) { return os << c.what; }

class SwitchGivenTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so tmp_ already has its path when fake_ asks
  // for it.
  SwitchGivenTest() : fake_({{'C', tmp_.path(), {}}}) {}

  void Check(const std::vector<SwitchCase>& cases) {
    for (const SwitchCase& c : cases) {
      fake_.args = c.args;
      // An EXPECT rather than an ASSERT, so one failing row does not hide the rows behind it.
      EXPECT_EQ(SwitchGiven(Str255::From(c.sw)), c.given) << c;
    }
  }

  support::Scratch tmp_;
  doubles::FakePlatform fake_;
  // Declared behind fake_, so it is destroyed first and the fake outlives the scope that was given
  // its address.
  doubles::PlatformScope scope_{&fake_};
};

// Holds neither "Exec" nor "Disp", so a command may stand as argument 1 behind it. The rows that
// test that exclusion bring their own path.
const char kOwn[] = "C:\\MORVANE.COM";

// A command counts only as a whole argument: text inside a name never turns
// packing into unpacking over newer files.
const std::vector<SwitchCase> kWholeArgumentRule = {
    {"no arguments", {kOwn}, "-x", false},
    {"empty switch", {kOwn, "LIB", "", "-x"}, "", false},
    {"typed upper, asked lower", {kOwn, "LIB", "DIR", "-X"}, "-x", true},
    {"typed lower, asked upper", {kOwn, "LIB", "DIR", "-r"}, "-R", true},
    {"slash form, upper", {kOwn, "LIB", "DIR", "/X"}, "/x", true},
    {"slash form, lower", {kOwn, "LIB", "DIR", "/r"}, "/r", true},
    {"first of the arguments", {kOwn, "-x", "LIB", "DIR"}, "-x", true},
    {"between the names", {kOwn, "LIB", "/r", "DIR"}, "/r", true},
    {"inside a directory argument", {kOwn, "LIB", "C:\\OLD-XMAS"}, "-x", false},
    {"inside a library argument", {kOwn, "BOOK-R.TFL", "DIR"}, "-r", false},
    {"inside a folder name", {kOwn, "COOK", "MY-RECIPES"}, "-r", false},
    {"glued behind a path", {kOwn, "LIB", "C:\\TEXTS-x"}, "-x", false},
    {"a longer word", {kOwn, "LIB", "DIR", "-xq"}, "-x", false},
    {"doubled dash", {kOwn, "LIB", "--x"}, "-x", false},
    {"inside a word", {kOwn, "A-XB", "DIR"}, "-x", false},
    {"slash form inside a path", {kOwn, "LIB", "TEMP/XFER"}, "/x", false},
    {"absolute host path with x", {kOwn, "/tmp/xfer/lib.tfl", "texts"}, "/x", false},
    {"absolute host path with r", {kOwn, "/root/lib", "/run/texts"}, "/r", false},
    {"slash form glued", {kOwn, "LIB", "DIR/r"}, "/r", false},
    {"longer than the argument", {kOwn, "LIB", "-"}, "-x", false},
    {"not there", {kOwn, "LIB", "DIR", "-r"}, "-x", false},
    {"behind Disp", {kOwn, "LIB.TFL", "C:\\DISPLAY", "-x"}, "-x", false},
    {"behind disp in lower case", {kOwn, "LIB.TFL", "c:\\display", "-x"}, "-x", false},
    {"behind Exec at the end", {kOwn, "LIB.TFL", "C:\\MYEXEC", "-x"}, "-x", false},
    {"behind Exec at the start", {kOwn, "LIB.TFL", "EXECS", "/X"}, "/x", false},
    {"only the argument just before", {kOwn, "C:\\DISPLAY", "LIB", "-x"}, "-x", true},
    {"an argument with Disp is handed nothing before it", {kOwn, "LIB", "-x", "DISP"}, "-x", true},
    {"own path with Exec excludes argument 1", {"C:\\EXEC\\MORVANE.COM", "-x", "DIR"}, "-x", false},
    {"own path with disp in any case", {"C:\\Disp\\M.COM", "-x", "DIR"}, "-x", false},
    {"no own path excludes nothing", {"", "-x", "DIR"}, "-x", true},
    {"one qualifying occurrence is enough", {kOwn, "-x", "C:\\DISPLAY", "-x"}, "-x", true},
    {"the scan goes on after an excluded hit", {"C:\\EXEC\\M.COM", "-x", "DIR", "-x"}, "-x", true},
    {"codes above 127 are not folded", {kOwn, "LIB", "-\xe0"}, "-\xc0", false},
};

// The rule is the same where "/" separates paths and where it does not.
TEST_F(SwitchGivenTest, OnlyAWholeArgumentCountsOnEveryHost) {
  // SwitchGiven compares whole arguments and never asks how paths are separated, so both passes
  // must give the same answers.
  for (const bool slash_separates : {false, true}) {
    SCOPED_TRACE(slash_separates ? "slash separates" : "DOS paths");
    fake_.slash_separates = slash_separates;
    Check(kWholeArgumentRule);
  }
}

TEST(CommandWord, IsOneOfTheFourCommandsInAnyCase) {
  for (const char* word : {"-x", "-X", "/x", "/X", "-r", "-R", "/r", "/R"}) {
    EXPECT_TRUE(IsCommandWord(Str255::From(word))) << word;
  }
  // These fail on length, on the first character or on the letter: "-x " has three characters,
  // "\\x" begins with a backslash, and "-y" has the right form but the wrong letter.
  for (const char* word : {"", "-", "x", "-xq", "--x", "-y", "\\x", "-x ", "LIB", "/tmp"}) {
    EXPECT_FALSE(IsCommandWord(Str255::From(word))) << word;
  }
}

TEST_F(SwitchGivenTest, ReadsTheArgumentsAfreshAndReachesTheLastOf255) {
  std::vector<std::string> args{kOwn};
  // A0 to A253 fill arguments 1 to 254, which puts "-x" at 255, the highest index a uint8_t can
  // hold. A253 just before it contains neither excluding word.
  for (int i = 0; i < 254; ++i) args.push_back("A" + std::to_string(i));
  args.push_back("-x");
  Check({{"255th argument", args, "-x", true}});
  // Only the last argument changes, so an answer remembered from the first lookup would still be
  // true and fail here.
  args.back() = "-r";
  Check({{"same lookup after the arguments changed", args, "-x", false}});
}

}  // namespace
