/*
 * Checks how a path's trailing separators are normalized, comparing whole texts. A fake platform
 * stands in for the real one, and its slash_separates flag decides whether "/" counts as a
 * separator. The one test runs a shared table under both settings and a table of its own for each,
 * asking for every input with and without the closing backslash.
 */
#include "util/paths.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doubles/fake_platform.h"
#include "doubles/in_process.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace {

using support::Short;
using support::Text;

// One drive over a temporary folder; the texts alone are looked at.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ =
        std::make_unique<doubles::FakePlatform>(std::vector<hostview::Drive>{{'C', c_.path(), {}}});
    scope_.emplace(fake_.get());
  }
  // The scope was given fake_'s raw pointer, so it ends while the fake still exists.
  void TearDown() override { scope_.reset(); }

  support::Scratch c_;
  std::unique_ptr<doubles::FakePlatform> fake_;
  std::optional<doubles::PlatformScope> scope_;
};

struct NormalizeCase {
  std::string in;
  std::string with;     // WithBackslash true
  std::string without;  // WithBackslash false
};

TEST_F(PathsTest, NormalizeDirPathGivesOneTrailingBackslashOrNone) {
  // No input holds a "/", so the flag must change nothing. Separators go in pairs: three
  // backslashes lose two and keep one, while two lose both and get one appended. At 255 characters
  // nothing more fits.
  const NormalizeCase both_rules[] = {
      {"C:\\DIR", "C:\\DIR\\", "C:\\DIR"},
      {"C:\\DIR\\", "C:\\DIR\\", "C:\\DIR"},
      {"C:\\DIR\\\\", "C:\\DIR\\", "C:\\DIR"},
      {"C:\\DIR\\\\\\", "C:\\DIR\\", "C:\\DIR"},
      {"C:\\DIR\\\\\\\\", "C:\\DIR\\", "C:\\DIR"},
      {"C:\\", "C:\\", "C:"},
      {"C:", "C:\\", "C:"},
      {"", "\\", ""},
      {"\\", "\\", ""},
      {"\\\\\\", "\\", ""},
      {"TEXTS", "TEXTS\\", "TEXTS"},
      {std::string(255, 'A'), std::string(255, 'A'), std::string(255, 'A')},
      {std::string(254, 'A'), std::string(254, 'A') + "\\", std::string(254, 'A')},
  };
  // A single "/" already ends the path and stays; "//" is dropped as a pair and comes back as a
  // backslash.
  const NormalizeCase slash_separates[] = {
      {"out/new/", "out/new/", "out/new"},
      {"out/new//", "out/new\\", "out/new"},
      {"out/new\\/\\", "out/new\\", "out/new"},
      {"/", "/", ""},
  };
  const NormalizeCase dos_rule[] = {
      {"out/new/", "out/new/\\", "out/new/"},
      {"out/new//\\\\", "out/new//\\", "out/new//"},
      {"/", "/\\", "/"},
  };
  for (const bool slash : {false, true}) {
    fake_->slash_separates = slash;
    for (const NormalizeCase& c : both_rules) {
      EXPECT_EQ(Text(NormalizeDirPath(true, Short(c.in))), c.with) << c.in << " slash " << slash;
      EXPECT_EQ(Text(NormalizeDirPath(false, Short(c.in))), c.without)
          << c.in << " slash " << slash;
    }
    // The tables differ in length, hence in type; copying either into a vector gives the
    // conditional one type.
    for (const NormalizeCase& c :
         slash ? std::vector<NormalizeCase>(std::begin(slash_separates), std::end(slash_separates))
               : std::vector<NormalizeCase>(std::begin(dos_rule), std::end(dos_rule))) {
      EXPECT_EQ(Text(NormalizeDirPath(true, Short(c.in))), c.with) << c.in << " slash " << slash;
      EXPECT_EQ(Text(NormalizeDirPath(false, Short(c.in))), c.without)
          << c.in << " slash " << slash;
    }
  }
}

}  // namespace
