// Two creations of the same library at once, again and again: the second
// one gives way with one line while the first is at work, so no library is
// ever mixed from both folders, no run reports success for a library that
// is not in place, and the data of a run that gave way is never installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 20;
constexpr int kFiles = 255;
const std::string kGiveWay = "Library is being created by another run.";

using support::WriteFile;

// A folder of kFiles texts, each telling the folder and the file apart.
void MakeFolder(const std::string& dir, char tag, size_t size) {
  fs::create_directories(dir);
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    snprintf(name, sizeof name, "F%03d.TXT", i);
    std::string text = std::string("folder ") + tag + ", file " + std::to_string(i) + "\r\n";
    while (text.size() < size) text += tag;
    WriteFile(dir + "/" + name, text);
  }
}

support::RunOptions Creation(const support::Scratch& s, const std::string& dir) {
  support::RunOptions o;
  o.args = {"LIB", dir};
  o.cwd = s.path();
  o.timeout_seconds = 60;
  return o;
}

TEST(ConcurrentCreation, NeverMixedNeverFalseSuccessNeverTheLosersData) {
  const support::Scratch s("/tmp/morvane-concurrent_");
  ASSERT_FALSE(s.path().empty());
  MakeFolder(s.Sub("A"), 'a', 6000);
  MakeFolder(s.Sub("B"), 'b', 4000);
  // The header both runs keep, and what each folder makes of it, built by
  // the program on its own.
  const std::string header = support::LibraryImage("Concurrent", "Tester", {});
  std::string made[2];
  for (int k = 0; k < 2; ++k) {
    WriteFile(s.Sub("LIB.TFL"), header);
    const support::Result r = support::RunProgram(Creation(s, k == 0 ? "A" : "B"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    made[k] = support::ReadFile(s.Sub("LIB.TFL"));
  }
  ASSERT_NE(made[0], made[1]);

  int gave_way = 0, both_ran = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteFile(s.Sub("LIB.TFL"), header);
    support::Result result[2];
    std::thread runs[2];
    for (int k = 0; k < 2; ++k) {
      runs[k] =
          std::thread([&, k] { result[k] = support::RunProgram(Creation(s, k == 0 ? "A" : "B")); });
    }
    for (std::thread& t : runs) t.join();

    const std::string now = support::ReadFile(s.Sub("LIB.TFL"));
    const bool is_a = now == made[0];
    ASSERT_TRUE(is_a || now == made[1])
        << "the library is neither folder's whole (" << now.size() << " bytes)";
    for (int k = 0; k < 2; ++k) {
      const support::Result& r = result[k];
      ASSERT_FALSE(r.timed_out);
      ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 255) << r.out;
      if (r.exit_code == 255) {
        EXPECT_EQ(support::LastLine(r), kGiveWay) << r.out;
      } else {
        EXPECT_NE(support::LastLine(r).find("successfully created [255 files]"), std::string::npos)
            << r.out;
      }
    }
    const bool ok[2] = {result[0].exit_code == 0, result[1].exit_code == 0};
    ASSERT_TRUE(ok[0] || ok[1]) << "both runs gave way";
    if (ok[0] && ok[1]) {
      ++both_ran;  // one after the other: the later one's library stands
    } else {
      ++gave_way;
      // The one that reported success is the one in place.
      EXPECT_EQ(is_a, ok[0]) << "the library is the one of the run that gave way";
    }
    EXPECT_FALSE(fs::exists(s.Sub(support::TemporaryOf("LIB.TFL")))) << "a temporary was left";
  }
  printf(
      "concurrent creations: %d rounds of two runs of %d files each; %d times one gave way, "
      "%d times both ran in turn; every library whole\n",
      kRounds, kFiles, gave_way, both_ran);
  EXPECT_GT(gave_way, 0) << "the runs never overlapped";
}

}  // namespace
