// Small valid libraries cut at every length and with every byte flipped:
// each damaged library must extract to a defined end, write nothing outside
// its target, leave the library as it was, close every handle, and whatever
// it extracts without a refusal must pack and extract again unchanged. The
// checks are the fuzz harnesses' own, so an input a fuzzer finds goes in the
// table at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/checked_run.h"
#include "support/library_image.h"
#include "support/scratch.h"

namespace {

struct Sample {
  const char* name;
  std::string bytes;
};

std::vector<Sample> Samples() {
  return {
      {"OneMember", support::LibraryImage("One", "Me", {{"README.TXT", "Hello.\r\n"}})},
      {"ThreeWithEmpty",
       support::LibraryImage("Three", "Us",
                             {{"A.TXT", "alpha\r\n"}, {"E", ""}, {"C.DOC", "gamma"}})},
      {"Empty", support::LibraryImage("", "", {})},
  };
}

class CorruptLibraryTest : public ::testing::Test {
 protected:
  // Every promise of a run over `bytes`; returns its exit code.
  int Check(const std::string& bytes, const std::string& what) {
    const support::ScratchResult r = support::CheckedRoundTrip(root_.path(), bytes);
    EXPECT_EQ(r.fault, "") << what;
    return r.exit_code;
  }

  // In memory where the host can: a thousand runs that each sync a library.
  support::Scratch root_{support::FastTemporaryFolder() + "/morvane-corrupt_"};
};

TEST_F(CorruptLibraryTest, TruncatedAtEveryLength) {
  for (const Sample& s : Samples()) {
    const size_t index_end = 75 + 19 * static_cast<uint8_t>(s.bytes[0]);
    for (size_t len = 0; len <= s.bytes.size(); ++len) {
      const std::string what = std::string(s.name) + " cut to " + std::to_string(len) + " bytes";
      const int code = Check(s.bytes.substr(0, len), what);
      // A header or index that does not fit is a short read; cut data gives
      // what exists, and the run says that members are damaged.
      EXPECT_EQ(code, len < index_end ? 100 : len < s.bytes.size() ? 255 : 0) << what;
      if (HasFailure()) return;
    }
  }
}

TEST_F(CorruptLibraryTest, EveryByteFlipped) {
  for (const Sample& s : Samples()) {
    for (size_t at = 0; at < s.bytes.size(); ++at) {
      for (const uint8_t mask : {0xFF, 0x80, 0x01}) {
        std::string bytes = s.bytes;
        bytes[at] = static_cast<char>(static_cast<uint8_t>(bytes[at]) ^ mask);
        Check(bytes, std::string(s.name) + " with byte " + std::to_string(at) + " xor " +
                         std::to_string(mask));
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
