// A directory packed into a library and extracted again gives back every file
// byte for byte, under its DOS name.
#include <ctype.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "support/short_text.h"

namespace {

namespace fs = std::filesystem;

// A case's working folder.
class Scratch : public support::Scratch {
 public:
  Scratch() : support::Scratch("/tmp/morvane-roundtrip_") {}
};

using support::WriteFile;

using support::Upper;

using support::RunIn;

struct RoundTripCase {
  const char* name;
  // Fills the folder to pack.
  std::function<void(const std::string& dir)> make;
};

// gtest finds this by argument-dependent lookup and shows the name in place of the struct's raw
// bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

const RoundTripCase kCases[] = {
    {"AssortedFiles",
     [](const std::string& dir) {
       std::string every_byte;
       for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
       // All 256 values twice over, 512 bytes, so no byte value can be treated specially without
       // the comparison showing it.
       WriteFile(dir + "/BYTES.BIN", every_byte + every_byte);
       // Ends in 0x1a, the DOS end-of-file mark, which has to come back as ordinary data.
       WriteFile(dir + "/DOS.TXT", "line one\r\nline two\r\n\x1a");
       // The lower-case name is what makes the DOS name differ from the host's.
       WriteFile(dir + "/unix.txt", "no carriage returns\nhere\n");
       WriteFile(dir + "/EMPTY", "");
       std::string full(20000, '\0');
       // 31 is odd, so the sequence 0, 31, 62 and so on passes through all 256 values before it
       // repeats.
       for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>(i * 31 % 256);
       WriteFile(dir + "/FULL.DAT", full);
       WriteFile(dir + "/RO.TXT", "read only");
       // The mode changes only after the write, which a read-only file would refuse to an ordinary
       // user.
       chmod((dir + "/RO.TXT").c_str(), 0444);
     }},
    {"SampleTexts",
     [](const std::string& dir) {
       for (const auto& e : fs::directory_iterator(MORVANE_SOURCE_DIR "/samples/texts")) {
         fs::copy_file(e.path(), dir + "/" + e.path().filename().string());
       }
     }},
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ExtractsWhatWasPacked) {
  Scratch s;
  fs::create_directories(s.Sub("texts"));
  GetParam().make(s.Sub("texts"));
  support::Tree expected;
  // Keys are upper-cased to match the extracted names. Two names differing only in case would fall
  // together here and lower the expected count, so a case must not make such a pair.
  for (const auto& [name, bytes] : support::Snapshot(s.Sub("texts"))) expected[Upper(name)] = bytes;
  // An empty folder would leave nothing to compare.
  ASSERT_FALSE(expected.empty());

  const support::Result packed = RunIn(s, {"lib", "texts"}, "Round trip\nTester\n");
  ASSERT_EQ(packed.exit_code, 0) << packed.out;
  // Packed once more over its own library, reusing the header.
  const support::Result repacked = RunIn(s, {"lib", "texts"});
  ASSERT_EQ(repacked.exit_code, 0) << repacked.out;
  // The library is read back after the second packing, so the comparison covers members that went
  // through the rewrite.
  const support::Result extracted = RunIn(s, {"lib", "out", "-x"});
  ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
  // The closing line may wrap; the count leads it.
  ASSERT_GE(extracted.lines.size(), 2u);
  // Joined with nothing between them, the last two lines hold the phrase whether or not the
  // library's name wrapped. The assorted case looks for "6 files extracted successfully from
  // library ".
  const std::string closing = extracted.lines[extracted.lines.size() - 2] + extracted.lines.back();
  EXPECT_NE(
      closing.find(std::to_string(expected.size()) + " files extracted successfully from library "),
      std::string::npos)
      << closing;
  // The directory is made under its DOS name.
  EXPECT_EQ(support::Changed(expected, support::Snapshot(s.Sub("OUT"))),
            std::vector<std::string>{});
}

// The case name ends the test's full name, as in
// Library/RoundTripTest.ExtractsWhatWasPacked/SampleTexts, so it must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Library, RoundTripTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
