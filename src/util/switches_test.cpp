#include "util/switches.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace {

struct SwitchCase {
  const char* what;
  std::vector<std::string> args;  // args[0] is the program's own path
  const char* sw;
  bool given;
};

std::ostream& operator<<(std::ostream& os, const SwitchCase& c) { return os << c.what; }

class SwitchGivenTest : public ::testing::Test {
 protected:
  SwitchGivenTest() : fake_({{'C', tmp_.path(), {}}}) {
    previous_ = platform::g_platform;
    platform::g_platform = &fake_;
  }
  ~SwitchGivenTest() override { platform::g_platform = previous_; }

  void Check(const std::vector<SwitchCase>& cases) {
    for (const SwitchCase& c : cases) {
      fake_.args = c.args;
      EXPECT_EQ(SwitchGiven(Str255::From(c.sw)), c.given) << c;
    }
  }

  fake::TempDir tmp_;
  fake::FakePlatform fake_;
  platform::Platform* previous_;
};

const char kOwn[] = "C:\\MORVANE.COM";

// Both forms on DOS, and the "-" forms everywhere: a substring anywhere.
const std::vector<SwitchCase> kSubstringRule = {
    {"no arguments", {kOwn}, "-x", false},
    {"empty switch", {kOwn, "LIB", "", "-x"}, "", false},
    {"typed upper, asked lower", {kOwn, "LIB", "DIR", "-X"}, "-x", true},
    {"typed lower, asked upper", {kOwn, "LIB", "DIR", "-r"}, "-R", true},
    {"inside a directory argument", {kOwn, "LIB", "C:\\OLD-XMAS"}, "-x", true},
    {"inside a library argument", {kOwn, "BOOK-R.TFL", "DIR"}, "-r", true},
    {"glued behind a path", {kOwn, "LIB", "C:\\TEXTS-x"}, "-x", true},
    {"no word boundaries", {kOwn, "LIB", "--x"}, "-x", true},
    {"inside a word", {kOwn, "A-XB", "DIR"}, "-x", true},
    {"longer than the argument", {kOwn, "LIB", "-"}, "-x", false},
    {"not there", {kOwn, "LIB", "DIR", "-r"}, "-x", false},
    {"behind Disp", {kOwn, "LIB.TFL", "C:\\DISPLAY", "-x"}, "-x", false},
    {"behind disp in lower case", {kOwn, "LIB.TFL", "c:\\display", "-x"}, "-x", false},
    {"behind Exec at the end", {kOwn, "LIB.TFL", "C:\\MYEXEC", "-x"}, "-x", false},
    {"behind Exec at the start", {kOwn, "LIB.TFL", "EXECS", "-x"}, "-x", false},
    {"only the argument just before", {kOwn, "C:\\DISPLAY", "LIB", "-x"}, "-x", true},
    {"an argument with Disp counts itself", {kOwn, "LIB.TFL", "-xDISP"}, "-x", true},
    {"own path with Exec excludes argument 1", {"C:\\EXEC\\MORVANE.COM", "-x", "DIR"}, "-x", false},
    {"own path with disp in any case", {"C:\\Disp\\M.COM", "-x", "DIR"}, "-x", false},
    {"no own path excludes nothing", {"", "-x", "DIR"}, "-x", true},
    {"one qualifying occurrence is enough", {kOwn, "-x", "C:\\DISPLAY", "-x"}, "-x", true},
    {"the scan goes on after an excluded hit", {"C:\\EXEC\\M.COM", "-x", "DIR", "-x"}, "-x", true},
    {"dash form inside a host path", {kOwn, "/tmp/old-xmas/lib", "texts"}, "-x", true},
    {"codes above 127 are not folded", {kOwn, "LIB", "-\xe0"}, "-\xc0", false},
};

TEST_F(SwitchGivenTest, SubstringRuleOnDos) {
  fake_.slash_separates = false;
  Check(kSubstringRule);
  Check({
      {"slash form typed alone", {kOwn, "LIB", "DIR", "/X"}, "/x", true},
      {"slash form inside a path", {kOwn, "LIB", "TEMP/XFER"}, "/x", true},
      {"slash form glued", {kOwn, "LIB", "DIR/r"}, "/r", true},
      {"slash form behind Disp", {kOwn, "LIB", "DISP", "/x"}, "/x", false},
  });
}

TEST_F(SwitchGivenTest, DashFormsKeepTheSubstringRuleWhereSlashSeparates) {
  fake_.slash_separates = true;
  Check(kSubstringRule);
}

TEST_F(SwitchGivenTest, SlashFormsCountOnlyAsAWholeArgumentWhereSlashSeparates) {
  fake_.slash_separates = true;
  Check({
      {"alone, lower", {kOwn, "LIB", "DIR", "/x"}, "/x", true},
      {"alone, upper", {kOwn, "LIB", "DIR", "/X"}, "/x", true},
      {"asked upper", {kOwn, "LIB", "DIR", "/r"}, "/R", true},
      {"first of the arguments", {kOwn, "/x", "LIB", "DIR"}, "/x", true},
      {"absolute path with x", {kOwn, "/tmp/xfer/lib.tfl", "texts"}, "/x", false},
      {"absolute path with r", {kOwn, "/root/lib", "/run/texts"}, "/r", false},
      {"home of rob", {kOwn, "lib", "/home/rob"}, "/r", false},
      {"longer word", {kOwn, "LIB", "DIR", "/xx"}, "/x", false},
      {"glued behind a name", {kOwn, "LIB", "DIR/x"}, "/x", false},
      {"alone behind Disp", {kOwn, "LIB", "C:\\DISPLAY", "/x"}, "/x", false},
      {"alone behind Exec", {kOwn, "LIB", "exec", "/X"}, "/x", false},
      {"own path with Exec", {"C:\\USR\\EXEC\\MORVANE", "/x", "DIR"}, "/x", false},
  });
}

TEST_F(SwitchGivenTest, ReadsTheArgumentsAfreshAndReachesTheLastOf255) {
  std::vector<std::string> args{kOwn};
  for (int i = 0; i < 254; ++i) args.push_back("A" + std::to_string(i));
  args.push_back("-x");
  Check({{"255th argument", args, "-x", true}});
  args.back() = "-r";
  Check({{"same lookup after the arguments changed", args, "-x", false}});
}

}  // namespace
