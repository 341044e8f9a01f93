#include "platform/windows/keys.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace win {
namespace {

KEY_EVENT_RECORD Key(wchar_t ch, WORD vk, WORD scan, DWORD state = 0, BOOL down = TRUE) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = down;
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = vk;
  k.wVirtualScanCode = scan;
  k.uChar.UnicodeChar = ch;
  k.dwControlKeyState = state;
  return k;
}

TEST(KeysTest, ConsoleKeysAreWhatTheBiosGives) {
  const struct {
    KEY_EVENT_RECORD event;
    bool key;
    uint8_t code;
    int scan;
  } cases[] = {
      {Key(L'a', 'A', 0x1E), true, 'a', -1},
      {Key(L'\r', VK_RETURN, 0x1C), true, 13, -1},
      {Key(L'\b', VK_BACK, 0x0E), true, 8, -1},
      {Key(L'\x1b', VK_ESCAPE, 0x01), true, 27, -1},
      {Key(L'\n', VK_RETURN, 0x1C, LEFT_CTRL_PRESSED), true, 10, -1},
      {Key(L'\x08', 'H', 0x23, LEFT_CTRL_PRESSED), true, 8, -1},
      {Key(L'\u00e9', 0, 0), true, 0x82, -1},
      {Key(L'\u2591', 0, 0), true, 0xB0, -1},
      {Key(L'\u20ac', 0, 0), false, 0, -1},  // no glyph of the page
      {Key(0, VK_LEFT, 0x4B), true, 0, 0x4B},
      {Key(0, VK_LEFT, 0), true, 0, 0x4B},  // a written event may lack its scan code
      {Key(0, VK_F1, 0x3B), true, 0, 0x3B},
      {Key(0, VK_F10, 0), true, 0, 0x44},
      {Key(0, VK_F12, 0x58), true, 0, 0x86},
      {Key(L'x', 'X', 0x2D, LEFT_ALT_PRESSED), true, 0, 0x2D},  // Alt-X
      // AltGr, Ctrl and Alt at once, types a character.
      {Key(L'@', 'Q', 0x10, RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), true, '@', -1},
      {Key(0, '2', 0x03, LEFT_CTRL_PRESSED), true, 0, 3},  // Ctrl-@
      {Key(0, VK_SHIFT, 0x2A), false, 0, -1},
      {Key(0, VK_CONTROL, 0x1D), false, 0, -1},
      {Key(L'a', 'A', 0x1E, 0, FALSE), false, 0, -1},  // released
  };
  for (const auto& c : cases) {
    uint8_t code = 0xEE;
    int scan = 0;
    EXPECT_EQ(Keys::KeyOf(c.event, &code, &scan), c.key)
        << "vk " << c.event.wVirtualKeyCode << " char " << +c.event.uChar.UnicodeChar;
    if (!c.key) continue;
    EXPECT_EQ(code, c.code) << "vk " << c.event.wVirtualKeyCode;
    EXPECT_EQ(scan, c.scan) << "vk " << c.event.wVirtualKeyCode;
  }
}

// What GetKey returns for the bytes of a redirected input, to its end.
std::vector<int> StreamKeys(const std::string& bytes, bool break_first = false) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  EXPECT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  DWORD n = 0;
  WriteFile(write_end, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(write_end);
  Keys keys;
  keys.StartWith(read_end, nullptr);
  if (break_first) Keys::NoteBreak();
  std::vector<int> got;
  for (int i = 0; i < 64; ++i) {
    uint8_t code = 0;
    const platform::KeyStatus status = keys.GetKey(&code);
    if (status == platform::KeyStatus::kEndOfInput) break;
    got.push_back(status == platform::KeyStatus::kBreak ? -1 : code);
  }
  keys.Restore();
  CloseHandle(read_end);
  return got;
}

TEST(KeysTest, RedirectedInputIsReadAsTheLinuxBuildReadsAPipe) {
  // CR LF and LF alone are one Enter each; NUL is an extended key (0, then
  // scan code 3); UTF-8 goes through the page, a character it lacks is
  // dropped; a byte that starts no UTF-8 character is a key of its own.
  EXPECT_EQ(StreamKeys("a\r\nb\nc\r\r"), (std::vector<int>{'a', 13, 'b', 13, 'c', 13, 13}));
  EXPECT_EQ(StreamKeys(std::string("x\0y", 3)), (std::vector<int>{'x', 0, 3, 'y'}));
  EXPECT_EQ(StreamKeys("\xc3\xa9\xe2\x96\x91\xe2\x82\xac!"), (std::vector<int>{0x82, 0xB0, '!'}));
  EXPECT_EQ(StreamKeys("\x82\xff\xc3"), (std::vector<int>{0x82, 0xFF, 0xC3}));
  EXPECT_EQ(StreamKeys(""), (std::vector<int>{}));
}

TEST(KeysTest, ABreakNotedBeforeTheKeyWaitIsActedOnAndTheKeysStay) {
  EXPECT_EQ(StreamKeys("ok", true), (std::vector<int>{-1, 'o', 'k'}));
}

// A run without a prompt looks for the break between two members: the look
// takes it once, and the keys typed stay for the next program.
TEST(KeysTest, ABreakDuringTheWorkIsTakenByTheLookAndTheKeysStay) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  DWORD n = 0;
  WriteFile(write_end, "ok", 2, &n, nullptr);
  CloseHandle(write_end);
  Keys keys;
  keys.StartWith(read_end, nullptr);
  EXPECT_FALSE(keys.BreakPending());
  Keys::NoteBreak();
  EXPECT_TRUE(keys.BreakPending());
  EXPECT_FALSE(keys.BreakPending());
  std::vector<int> got;
  uint8_t code = 0;
  while (keys.GetKey(&code) == platform::KeyStatus::kKey) got.push_back(code);
  EXPECT_EQ(got, (std::vector<int>{'o', 'k'}));
  keys.Restore();
  CloseHandle(read_end);
}

}  // namespace
}  // namespace win
