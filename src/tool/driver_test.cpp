/*
 * Runs the whole program in-process once per table row with a single argument, then compares exit
 * code, standard output and the top of the screen transcript.
 */
#include "tool/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fake_platform.h"
#include "support/run_morvane.h"
#include "support/scratch.h"
#include "tool/version.h"

namespace {

// --help and --version alone are the host's requests where the platform
// takes them; on DOS they are arguments like any other.
TEST(HostOptions, TakenOnlyWhereThePlatformTakesThem) {
  const struct {
    const char* name;
    bool host_options;
    const char* arg;
    int exit_code;
    std::vector<std::string> rows;  // the screen below the rule; empty: none drawn
    const char* out;
  } cases[] = {
      {"help", true, "--help", 0, {"", "Usage:  C:\\MORVANE.COM <libfile> <dirname> [-x|r]"}, ""},
      {"version", true, "--version", 0, {}, MORVANE_TITLE "\r\n"},
      {"help on DOS", false, "--help", 255, {"Filespec or directory name required", ""}, ""},
      {"version on DOS", false, "--version", 255, {"Filespec or directory name required", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::Scratch dir;
    doubles::FakePlatform f({{'C', dir.path(), {}}});
    f.host_options = c.host_options;
    // The first entry is what Arg(0) yields, so the usage row shows this path; only the second
    // counts as an argument, which sends the DOS cases to the one-argument message.
    f.args = {"C:\\MORVANE.COM", c.arg};
    EXPECT_EQ(support::RunMorvane(&f), c.exit_code);
    EXPECT_EQ(f.stdout_text, c.out);
    const std::vector<std::string> rows = f.Transcript();
    // The version request halts before the console is set up; leaving here also keeps rows[0] from
    // being read on an empty transcript.
    if (c.rows.empty()) {
      EXPECT_TRUE(rows.empty());
      EXPECT_EQ(f.set_cursor_calls, 0u) << "the screen was taken";
      continue;
    }
    // Title, tagline and rule fill rows 0 to 2, so two expected rows need at least five; a shorter
    // transcript must end the test before the iterators below pass its end.
    ASSERT_GE(rows.size(), 3 + c.rows.size());
    EXPECT_EQ(rows[0], "-- " MORVANE_TITLE);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.begin() + 3 + c.rows.size()), c.rows);
  }
}

}  // namespace
