#include "platform/windows/screen.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/scratch.h"

namespace win {
namespace {

// The page written to a file, as a redirected standard output gets it.
class PlainScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = scratch_.wide_path() + L"\\SCREEN.TXT";
    file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
    screen_.Start(file_);
    ASSERT_EQ(screen_.CurrentOutput(), Screen::Output::kPlain);
  }
  void TearDown() override { CloseHandle(file_); }

  std::string Written() {
    std::string bytes(8192, '\0');
    DWORD n = 0;
    SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    ReadFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    bytes.resize(n);
    return bytes;
  }

  void Row(uint8_t row, const std::string& codes, uint8_t attr = 7) {
    for (size_t i = 0; i < codes.size(); ++i) {
      screen_.StoreCell(0xB800, static_cast<uint16_t>((row * 80 + i) * 2),
                        static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(codes[i])));
    }
  }

  support::Scratch scratch_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  Screen screen_;
};

TEST_F(PlainScreenTest, TheRowsComeOutInUtf8AtTheEndWithoutTheEmptyOnesBelow) {
  screen_.SetTextMode(3);
  Row(0, "-- Morvane", 15);
  Row(1, std::string(80, '\xc4'), 8);
  Row(3, "caf\x82  ");
  screen_.SetCursor(0, 0, 4);
  EXPECT_EQ(Written(), "");
  screen_.Finish();
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\xe2\x94\x80";
  EXPECT_EQ(Written(), "-- Morvane\r\n" + rule + "\r\n\r\ncaf\xc3\xa9\r\n");
}

TEST_F(PlainScreenTest, OwnOutputFollowsTheRowsAboveItAndARowScrolledOffIsKept) {
  screen_.SetTextMode(3);
  Row(0, "first");
  Row(1, "second");
  screen_.SetCursor(0, 0, 2);
  const char report[] = "Runtime error 005 at 0301:0000.\r\n";
  screen_.StdOut(report, sizeof report - 1);
  EXPECT_EQ(Written(), std::string("first\r\nsecond\r\n") + report);
  // The page moves up one row: row 0 leaves, and was printed already.
  for (uint16_t r = 0; r + 1 < 25; ++r) {
    screen_.MoveCells(0xB800, static_cast<uint16_t>(r * 160), static_cast<uint16_t>((r + 1) * 160),
                      80);
  }
  screen_.FillCells(0xB800, 24 * 160, 80, 0x0720);
  Row(1, "third");
  screen_.SetCursor(0, 0, 2);
  screen_.Finish();
  EXPECT_EQ(Written(), std::string("first\r\nsecond\r\n") + report + "third\r\n");
}

}  // namespace
}  // namespace win
