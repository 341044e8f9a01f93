// Which command lines list, and how a listing ends when the library cannot
// be read: in-process, so that the DOS rule for the command word can be
// tried beside the Linux one.
#include "tool/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fake_platform.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_morvane.h"
#include "support/scratch.h"

namespace {

TEST(ListCommand, WhoListsAndHowItEnds) {
  const std::string lib = support::LibraryImage("D", "A", {{"A.TXT", "alpha"}});
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool dos;             // the platform's paths are DOS paths
    std::string library;  // C:\LIB.TFL; empty: none
    int exit_code;
    std::string last_row;
    std::string report;
  } cases[] = {
      {"the word in any case on DOS",
       {"--LIST", "C:\\LIB"},
       true,
       lib,
       0,
       "1 members, 5 bytes",
       ""},
      {"the exact word elsewhere", {"--list", "C:\\LIB"}, false, lib, 0, "1 members, 5 bytes", ""},
      // Elsewhere an option not understood, never a library's name.
      {"another case elsewhere",
       {"--LIST", "C:\\LIB.TFL"},
       false,
       lib,
       255,
       "Usage:  C:\\MORVANE.COM --list <libfile>",
       ""},
      {"a third argument elsewhere",
       {"--list", "C:\\LIB.TFL", "-x"},
       false,
       lib,
       255,
       "Usage:  C:\\MORVANE.COM --list <libfile>",
       ""},
      // On DOS a name: an extraction, whose directory argument is a file.
      {"a third argument on DOS",
       {"--list", "C:\\LIB.TFL", "-x"},
       true,
       lib,
       255,
       "Invalid directory name.",
       ""},
      {"no library",
       {"--list", "C:\\LIB"},
       false,
       "",
       255,
       "Specified library file does not exist.",
       ""},
      {"shorter than a header",
       {"--list", "C:\\LIB"},
       false,
       lib.substr(0, 74),
       100,
       "Library filename: C:\\LIB.TFL",
       "Runtime error 100 at 0103:0000.\r\n"
       "Cannot read C:\\LIB.TFL: file ends early (nothing was written)\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::Scratch tmp;
    if (!c.library.empty()) support::WriteFile(tmp.Sub("LIB.TFL"), c.library);
    const support::Tree before = support::Snapshot(tmp.path());
    doubles::FakePlatform f({{'C', tmp.path(), {}}});
    f.slash_separates = !c.dos;
    f.host_options = !c.dos;
    f.args = {"C:\\MORVANE.COM"};
    f.args.insert(f.args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(support::RunMorvane(&f), c.exit_code);
    const std::vector<std::string> rows = f.Transcript();
    ASSERT_FALSE(rows.empty());
    std::string last = rows.back();
    for (size_t i = rows.size(); i-- > 0 && last.empty();) last = rows[i];
    EXPECT_EQ(last, c.last_row);
    EXPECT_EQ(f.stdout_text, c.report);
    EXPECT_EQ(support::Snapshot(tmp.path()), before);
  }
}

}  // namespace
