/*
 * Checks the conversions between Win32 and DOS conventions with tables of inputs and expected
 * results: names to code page bytes and back, a command line to its arguments, and Win32 error
 * codes to DOS numbers. The cases are independent and touch no file. A text that cannot be carried
 * over whole must be reported as such, while the output still holds something usable.
 */
#include "platform/windows/dos_text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/short_text.h"

namespace win {
namespace {

using support::Text;

TEST(DosTextTest, NamesCrossThroughTheCodePage) {
  const struct {
    std::wstring wide;
    std::string dos;
    // Expected result of WideToDos: false as soon as one character had to be spelled out as bytes
    // in angle brackets.
    bool whole;
  } cases[] = {
      {L"README.TXT", "README.TXT", true},
      {L"caf\u00e9.txt", "caf\x82.txt", true},
      {L"\u2591\u2592\u2593.box", "\xb0\xb1\xb2.box", true},
      {L"nbsp\u00a0", "nbsp\xff", true},
      // No DOS form: the UTF-8 bytes of what has none, so it is never a name.
      {L"\u20acuro.txt", "<E2><82><AC>uro.txt", false},
      {L"\u4e2d", "<E4><B8><AD>", false},
      {L"\U0001F600", "<F0><9F><98><80>", false},
  };
  for (const auto& c : cases) {
    Str255 dos;
    EXPECT_EQ(WideToDos(c.wide.c_str(), c.wide.size(), &dos), c.whole);
    EXPECT_EQ(Text(dos), c.dos);
    // The spelled-out form does not lead back: "<E4>" would return as four plain characters, so
    // only whole names make the round trip.
    if (!c.whole) continue;
    wchar_t back[kWidePath];
    EXPECT_EQ(DosToWide(c.dos.data(), c.dos.size(), back), c.wide.size());
    EXPECT_EQ(std::wstring(back), c.wide);
  }
}

TEST(DosTextTest, ANulEndsThePathAndALongTextIsNotWhole) {
  wchar_t wide[kWidePath];
  // The explicit length 8 keeps the NUL and ".TFL" in the string; the result 3 counts only "LIB",
  // without the terminator.
  EXPECT_EQ(DosToWide(std::string("LIB\0.TFL", 8).data(), 8, wide), 3u);
  EXPECT_EQ(std::wstring(wide), L"LIB");
  const std::wstring fits(255, L'a');
  const std::wstring too_long(256, L'a');
  Str255 dos;
  EXPECT_TRUE(WideToDos(fits.c_str(), fits.size(), &dos));
  EXPECT_FALSE(WideToDos(too_long.c_str(), too_long.size(), &dos));
  // A length is one byte, so 256 characters must leave 255 here, not a count wrapped to 0.
  EXPECT_EQ(dos.Length(), 255);
}

// Collects what NextArgument yields after CommandTail has passed the program name. Each argument
// is a start and a length within the line, so it is copied by length; no arguments give an empty
// vector.
std::vector<std::wstring> Split(const wchar_t* command_line) {
  std::vector<std::wstring> args;
  const wchar_t* at = CommandTail(command_line);
  const wchar_t* start = nullptr;
  size_t length = 0;
  while (NextArgument(&at, &start, &length)) args.emplace_back(start, length);
  return args;
}

TEST(DosTextTest, TheCommandLineIsSplitAsDosSplitsIt) {
  const struct {
    const wchar_t* line;
    // The program name is not among them, and a closing quote ends it even without a blank: "C:\A
    // B\MORVANE.EXE"lib leaves lib.
    std::vector<std::wstring> args;
  } cases[] = {
      {L"MORVANE lib texts -x", {L"lib", L"texts", L"-x"}},
      {L"\"C:\\Program Files\\MORVANE.EXE\" lib texts", {L"lib", L"texts"}},
      {L"\"C:\\A B\\MORVANE.EXE\"lib", {L"lib"}},
      // No quoting: quotes are characters, blanks and controls separate.
      {L"morvane \"my lib\" texts", {L"\"my", L"lib\"", L"texts"}},
      {L"morvane\tlib\x01texts\r\n", {L"lib", L"texts"}},
      {L"morvane", {}},
      {L"morvane   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.args) << c.line;
}

TEST(DosTextTest, Win32ErrorsAsDosNumbers) {
  const struct {
    DWORD win32;
    // Several Win32 codes may share one DOS number, so the mapping cannot be reversed.
    platform::DosError dos;
  } cases[] = {
      {ERROR_SUCCESS, platform::kOk},
      {ERROR_FILE_NOT_FOUND, platform::kFileNotFound},
      {ERROR_PATH_NOT_FOUND, platform::kPathNotFound},
      {ERROR_ACCESS_DENIED, platform::kAccessDenied},
      {ERROR_SHARING_VIOLATION, platform::kSharingViolation},
      {ERROR_FILE_EXISTS, platform::kFileExists},
      {ERROR_ALREADY_EXISTS, platform::kFileExists},
      {ERROR_DISK_FULL, platform::kDiskFull},
      {ERROR_INVALID_NAME, platform::kPathNotFound},
      {ERROR_DIRECTORY, platform::kPathNotFound},
      {ERROR_DIR_NOT_EMPTY, platform::kAccessDenied},
      {ERROR_NEGATIVE_SEEK, platform::kGeneralFailure},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorOf(c.win32), c.dos) << c.win32;
}

}  // namespace
}  // namespace win
