#include "platform/windows/screen.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/scratch.h"
#include "support/transcript_cases.h"

namespace win {
namespace {

// The page written to a file, as a redirected standard output gets it:
// the table the Linux terminal runs too.
class PlainScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = scratch_.wide_path() + L"\\SCREEN.TXT";
    file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override { CloseHandle(file_); }

  std::string Written() {
    std::string bytes(8192, '\0');
    DWORD n = 0;
    // Reading to the end puts the position back there, so the screen's next write appends; this
    // holds up to 8192 bytes.
    SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    ReadFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    bytes.resize(n);
    return bytes;
  }

  support::Scratch scratch_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(PlainScreenTest, TheTranscriptCasesComeOutWithCrLf) {
  for (const support::TranscriptCase& c : support::TranscriptCases()) {
    SCOPED_TRACE(c.name);
    Screen screen;
    SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file_);
    screen.Start(file_);
    ASSERT_EQ(screen.CurrentOutput(), Screen::Output::kPlain);
    support::RunTranscriptCase(
        &screen, c, [this] { return Written(); },
        [](const std::string& expected, const std::string& got) {
          EXPECT_EQ(got, support::WithLineEnds(expected, "\r\n"));
        });
  }
}

}  // namespace
}  // namespace win
