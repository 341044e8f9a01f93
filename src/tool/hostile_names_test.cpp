// Every byte value the host allows in a file name, in a file to pack and in
// a name stored in a library to unpack, through the DOS view of a real
// folder: either the name goes through whole and comes back the same, or the
// run refuses with exit code 255; nothing else is ever written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/fake/library_image.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

class HostileNamesTest : public ::testing::Test {
 protected:
  int Run(const std::string& root, const std::vector<std::string>& args) {
    fake::FakePlatform fake({{'C', root, {}}});
    fake.args.insert(fake.args.end(), args.begin(), args.end());
    fake.Type("Desc\rAuthor\r");
    const int code = fake.Run();
    EXPECT_EQ(fake.Fs().OpenHandleCount(), 0);
    screen_.clear();
    for (const std::string& row : fake.Transcript()) screen_ += row + "\n";
    return code;
  }

  fake::TempDir tmp_;
  std::string screen_;
};

TEST_F(HostileNamesTest, EveryByteValueInAFileNameAndAStoredName) {
  for (int b = 1; b < 256; ++b) {
    if (b == '/') continue;
    SCOPED_TRACE("byte " + std::to_string(b));
    const std::string name = std::string("A") + static_cast<char>(b) + "B.TXT";
    const std::string root = tmp_.Sub(std::to_string(b));
    fake::MakeDirs(root + "/IN");
    fake::WriteFile(root + "/IN/" + name, "text\r\n");
    fake::Tree before = fake::Snapshot(root);

    const int pack = Run(root, {"LIB", "IN"});
    ASSERT_TRUE(pack == 0 || pack == 255) << "exit " << pack << "\n" << screen_;
    for (const std::string& c : fake::Changed(before, fake::Snapshot(root))) {
      EXPECT_TRUE(pack == 0 && c == "+LIB.TFL") << "wrote " << c << "\n" << screen_;
    }
    if (pack == 0) {
      fake::LibraryView view;
      ASSERT_TRUE(fake::ReadLibraryImage(fake::ReadFile(root + "/LIB.TFL"), &view));
      ASSERT_EQ(view.members.size(), 1u);
      EXPECT_EQ(view.members[0].name, Upper(name));
      ASSERT_EQ(Run(root, {"LIB", "OUT", "-x"}), 0) << screen_;
      EXPECT_EQ(fake::ReadFile(root + "/OUT/" + Upper(name)), "text\r\n");
    }

    fake::WriteFile(root + "/BYTE.TFL", fake::LibraryImage("D", "A", {{name, "member"}}));
    before = fake::Snapshot(root);
    const int x = Run(root, {"BYTE.TFL", "X", "-x"});
    ASSERT_TRUE(x == 0 || x == 255) << "exit " << x << "\n" << screen_;
    for (const std::string& c : fake::Changed(before, fake::Snapshot(root))) {
      EXPECT_TRUE(c == "+X/" || (x == 0 && c == "+X/" + name)) << "wrote " << c << "\n" << screen_;
    }
    std::filesystem::remove_all(root);
    if (HasFailure()) return;
  }
}

}  // namespace
