// A missing argument, or a command where a name belongs: the banner, one
// message, the usage screen, exit 255.
// Asked for with --help: the banner and the usage screen, exit 0; --version
// prints the program's name and version alone.
#include <dirent.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "tool/version.h"

namespace {

std::string Rule() {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";  // code 196 as the screen shows it
  return rule;
}

// `message` null: the usage screen asked for, with no message line. The
// listing's usage follows when asked for, and after an option not
// understood.
std::vector<std::string> ExpectedScreen(const char* message, bool listing = false) {
  std::vector<std::string> screen = {
      "-- " MORVANE_TITLE,
      "-- Textfile library creation & extraction utility",
      Rule(),
  };
  if (message != nullptr) screen.emplace_back(message);
  const std::vector<std::string> usage = {
      "",
      "Usage:  " + support::DosFormOf(MORVANE_BINARY) + " <libfile> <dirname> [-x|r]",
      "",
      "<libfile> is the TFL file you want to process",
      "<dirname> is the directory in which textfiles will be found or created in",
      "",
      "When creating a library, Morvane will attempt to load the description and",
      "author from the specified TFL file (if it exists)",
      "",
      "Also, you may specify one of the following commands:",
      "",
      " -x   Extraction command; Morvane will export the textfiles in the TFL file",
      "      to the specified directory",
      " -r   Rewrite header command; allows you to enter new description and author",
      "      information.  Morvane will not import original header information when",
      "      this command is specified [only used in TFL creation]",
  };
  screen.insert(screen.end(), usage.begin(), usage.end());
  if (message == nullptr || listing) {
    // Help names the listing, which the usage screen leaves out.
    const std::vector<std::string> listing = {
        "",
        "Or, to see what a TFL file holds and check it, without writing anything:",
        "",
        "Usage:  " + support::DosFormOf(MORVANE_BINARY) + " --list <libfile>",
    };
    screen.insert(screen.end(), listing.begin(), listing.end());
  }
  return screen;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
  int exit_code = 255;
  bool listing = false;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public ::testing::TestWithParam<UsageCase> {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  // Names in the working directory, so that a refusal is seen to make nothing.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    return names;
  }

  const support::Scratch scratch_{"/tmp/morvane-usage_"};
  const std::string dir_ = scratch_.path();
};

TEST_P(UsageTest, PrintsBannerMessageAndUsage) {
  const UsageCase& c = GetParam();
  support::RunOptions options;
  options.args = c.args;
  options.cwd = dir_;
  const support::Result r = support::RunProgram(options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.lines, ExpectedScreen(c.message, c.listing));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    MissingArguments, UsageTest,
    ::testing::Values(
        UsageCase{"None", {}, "No command line parameters specified"},
        UsageCase{"OnlyLibrary", {"lib"}, "Filespec or directory name required"},
        // A command alone is still only one argument.
        UsageCase{"OnlyCommand", {"-x"}, "Filespec or directory name required"},
        // The order other archivers take: a command is never
        // taken for the library or the directory.
        UsageCase{"CommandInPlaceOfTheLibrary",
                  {"-x", "lib", "out"},
                  "Library and directory names come first"},
        UsageCase{"CommandInPlaceOfTheDirectory",
                  {"lib", "/R"},
                  "Library and directory names come first"},
        UsageCase{"Help", {"--help"}, nullptr, 0},
        // Only --help as it is spelt, and alone.
        UsageCase{"ShortHelp", {"-h"}, "Filespec or directory name required"},
        // A first argument that begins with "--" is an option,
        // never a library; one not understood is named.
        UsageCase{"HelpInCapitals", {"--HELP"}, "Invalid option: --HELP", 255, true},
        UsageCase{"VersionAndMore", {"--version", "dir"}, "Invalid option: --version", 255, true},
        UsageCase{"HelpAndMore", {"--help", "dir"}, "Invalid option: --help", 255, true},
        UsageCase{"UnknownOption", {"--x", "dir"}, "Invalid option: --x", 255, true},
        UsageCase{"MistypedList", {"--lst", "lib"}, "Invalid option: --lst", 255, true},
        UsageCase{"ListAndMore", {"--list", "lib", "extra"}, "Invalid option: --list", 255, true},
        UsageCase{"ListAlone", {"--list"}, "Invalid option: --list", 255, true},
        UsageCase{"DashesAlone", {"--", "lib"}, "Invalid option: --", 255, true},
        // A plain word or a near miss after the two names is
        // no command, in creation: nothing is read or made.
        UsageCase{"NearMissCommand", {"lib", "dir", "-xv"}, "Unknown command: -XV"},
        UsageCase{"LongCommand", {"lib", "dir", "--extract"}, "Unknown command: --EXTRACT"},
        UsageCase{"PlainWordInCreation", {"lib", "dir", "x"}, "Unknown command: X"},
        UsageCase{"DashAlone", {"lib", "dir", "-r", "-"}, "Unknown command: -"},
        UsageCase{"NearMissInExtraction", {"lib", "dir", "-x", "/q"}, "Unknown command: /Q"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(UsageTest, VersionIsOneLine) {
  support::RunOptions options;
  options.args = {"--version"};
  options.cwd = dir_;
  const support::Result r = support::RunProgram(options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, MORVANE_TITLE "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Entries().empty());
}

// With a second argument --help and --version are names like any other: a
// library to pack a folder into, which here does not exist.
}  // namespace
