// Every DOS character in a file name, in a file to pack and in a name stored
// in a library to unpack, through the host view of a real folder: either the
// name goes through whole and comes back the same, or the run refuses with
// exit code 255; nothing else is ever written.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "doubles/fake_platform.h"
#include "platform/pc/cp437.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_morvane.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace {

using support::Upper;

class HostileNamesTest : public ::testing::Test {
 protected:
  int Run(const std::string& root, const std::vector<std::string>& args) {
    doubles::FakePlatform fake({{'C', root, {}}});
    fake.args.insert(fake.args.end(), args.begin(), args.end());
    fake.Type("Desc\rAuthor\r");
    const int code = support::RunMorvane(&fake);
    EXPECT_EQ(fake.View().OpenHandleCount(), 0);
    screen_.clear();
    for (const std::string& row : fake.Transcript()) screen_ += row + "\n";
    return code;
  }

  support::Scratch tmp_;
  std::string screen_;
};

TEST_F(HostileNamesTest, EveryByteValueInAFileNameAndAStoredName) {
  for (int b = 1; b < 256; ++b) {
    if (b == '/') continue;
    SCOPED_TRACE("byte " + std::to_string(b));
    // The DOS name and the host name of the same file: codes from 128 up
    // are UTF-8 on the host.
    const std::string dos = std::string("A") + static_cast<char>(b) + "B.TXT";
    const std::string name = pc::DosNameToHost(dos);
    const std::string root = tmp_.Sub(std::to_string(b));
    support::MakeDirs(root + "/IN");
    support::WriteFile(root + "/IN/" + name, "text\r\n");
    support::Tree before = support::Snapshot(root);

    const int pack = Run(root, {"LIB", "IN"});
    ASSERT_TRUE(pack == 0 || pack == 255) << "exit " << pack << "\n" << screen_;
    // The upper half of the page is made of name characters.
    if (b >= 128) {
      EXPECT_EQ(pack, 0) << screen_;
    }
    for (const std::string& c : support::Changed(before, support::Snapshot(root))) {
      EXPECT_TRUE(pack == 0 && c == "+LIB.TFL") << "wrote " << c << "\n" << screen_;
    }
    if (pack == 0) {
      support::LibraryView view;
      ASSERT_TRUE(support::ReadLibraryImage(support::ReadFile(root + "/LIB.TFL"), &view));
      ASSERT_EQ(view.members.size(), 1u);
      EXPECT_EQ(view.members[0].name, Upper(dos));
      ASSERT_EQ(Run(root, {"LIB", "OUT", "-x"}), 0) << screen_;
      EXPECT_EQ(support::ReadFile(root + "/OUT/" + pc::DosNameToHost(Upper(dos))), "text\r\n");
    }

    support::WriteFile(root + "/BYTE.TFL", support::LibraryImage("D", "A", {{dos, "member"}}));
    before = support::Snapshot(root);
    const int x = Run(root, {"BYTE.TFL", "X", "-x"});
    ASSERT_TRUE(x == 0 || x == 255) << "exit " << x << "\n" << screen_;
    if (b >= 128) {
      EXPECT_EQ(x, 0) << screen_;
    }
    // A name that exists nowhere is made in upper case, as DOS makes it.
    const std::string made = pc::DosNameToHost(Upper(dos));
    for (const std::string& c : support::Changed(before, support::Snapshot(root))) {
      EXPECT_TRUE(c == "+X/" || (x == 0 && c == "+X/" + made)) << "wrote " << c << "\n" << screen_;
    }
    std::filesystem::remove_all(root);
    if (HasFailure()) return;
  }
}

// A byte from 128 up alone is no UTF-8, so such a host name has no DOS form:
// refused like any name that is not a DOS name, nothing written.
TEST_F(HostileNamesTest, EveryByteThatIsNoUtf8IsRefused) {
  for (int b = 128; b < 256; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    const std::string root = tmp_.Sub(std::to_string(b));
    support::MakeDirs(root + "/IN");
    support::WriteFile(root + "/IN/A" + std::string(1, static_cast<char>(b)) + "B.TXT", "text");
    const support::Tree before = support::Snapshot(root);
    EXPECT_EQ(Run(root, {"LIB", "IN"}), 255) << screen_;
    char shown[8];
    snprintf(shown, sizeof shown, "<%02X>", b);
    EXPECT_NE(screen_.find(std::string("Not a DOS 8.3 file name: IN\\A") + shown + "B.TXT"),
              std::string::npos)
        << screen_;
    EXPECT_EQ(support::Changed(before, support::Snapshot(root)), std::vector<std::string>{});
    std::filesystem::remove_all(root);
    if (HasFailure()) return;
  }
}

}  // namespace
