#include "platform/windows/keys.h"

#include "platform/pc/cp437.h"
#include "platform/windows/files.h"
#include "platform/windows/screen.h"

namespace win {

using platform::KeyStatus;

namespace {

// PC scan codes the console may leave out.
constexpr uint8_t kScanF1 = 0x3B;  // F1 to F10 run on from here
constexpr uint8_t kScanF11 = 0x85;
constexpr uint8_t kScanF12 = 0x86;
constexpr uint8_t kScanCtrlAt = 3;  // Ctrl-@: character 0 with scan code 3

// Set by the control handler, on its own thread.
volatile LONG g_break = 0;
HANDLE g_break_event = nullptr;
Files* volatile g_files = nullptr;

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    Keys::NoteBreak();
    return TRUE;
  }
  // The console closes, or the session ends: the library being written
  // never outlives the run, then the run ends as the event would end it.
  if (Files* files = g_files) files->DiscardHeldForExit();
  return FALSE;
}

uint8_t ScanOf(const KEY_EVENT_RECORD& k) {
  if (k.wVirtualKeyCode == VK_F11) return kScanF11;
  if (k.wVirtualKeyCode == VK_F12) return kScanF12;
  if (k.wVirtualScanCode != 0) return static_cast<uint8_t>(k.wVirtualScanCode);
  // A key event written by a program may carry its key only.
  static const struct {
    WORD vk;
    uint8_t scan;
  } kScans[] = {
      {VK_HOME, 0x47}, {VK_UP, 0x48},   {VK_PRIOR, 0x49}, {VK_LEFT, 0x4B},   {VK_RIGHT, 0x4D},
      {VK_END, 0x4F},  {VK_DOWN, 0x50}, {VK_NEXT, 0x51},  {VK_INSERT, 0x52}, {VK_DELETE, 0x53},
  };
  for (const auto& row : kScans) {
    if (row.vk == k.wVirtualKeyCode) return row.scan;
  }
  if (k.wVirtualKeyCode >= VK_F1 && k.wVirtualKeyCode <= VK_F10) {
    return static_cast<uint8_t>(kScanF1 + k.wVirtualKeyCode - VK_F1);
  }
  return 0;
}

}  // namespace

void Keys::NoteBreak() {
  InterlockedExchange(&g_break, 1);
  if (g_break_event != nullptr) SetEvent(g_break_event);
}

void Keys::StartWith(HANDLE input, Screen* screen) {
  screen_ = screen;
  in_ = input;
  if (g_break_event == nullptr) g_break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD mode = 0;
  console_ = in_ != nullptr && in_ != INVALID_HANDLE_VALUE && GetConsoleMode(in_, &mode) != 0;
  // A pipe that can be watched (one of Windows's own; Wine's view of a host
  // pipe cannot be) is watched rather than read, so that a break ends the
  // wait; anything else is read as it comes.
  DWORD available = 0;
  pipe_ = !console_ && GetFileType(in_) == FILE_TYPE_PIPE &&
          PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr) != 0;
  // The console this run has, also when the keys come from elsewhere: its
  // Ctrl-C must be the break key, not a character.
  mode_console_ = console_ ? in_
                           : CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         0, nullptr);
  if (mode_console_ != INVALID_HANDLE_VALUE && GetConsoleMode(mode_console_, &saved_mode_)) {
    mode_saved_ = true;
    // Keys one by one, no echo, no mouse, no terminal sequences; Ctrl-C a
    // signal; a change of the window's size an event.
    DWORD keys = saved_mode_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                   ENABLE_MOUSE_INPUT | 0x0200);
    keys |= ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    SetConsoleMode(mode_console_, keys);
  }
}

void Keys::Start(Screen* screen, Files* files) {
  StartWith(GetStdHandle(STD_INPUT_HANDLE), screen);
  g_files = files;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void Keys::Restore() {
  if (!mode_saved_) return;
  mode_saved_ = false;
  SetConsoleMode(mode_console_, saved_mode_);
}

KeyStatus Keys::Break() {
  keys_.Broken(false);
  repeats_ = 0;
  // The keys typed ahead go with the break, as the BIOS buffer is emptied.
  if (console_) FlushConsoleInputBuffer(in_);
  InterlockedExchange(&g_break, 0);
  if (g_break_event != nullptr) ResetEvent(g_break_event);
  return KeyStatus::kBreak;
}

bool Keys::BreakPending() {
  if (InterlockedExchange(&g_break, 0) == 0) return false;
  if (g_break_event != nullptr) ResetEvent(g_break_event);
  return true;
}

KeyStatus Keys::Deliver(uint8_t code, int scan, uint8_t* out) {
  if (scan >= 0) return keys_.Extended(static_cast<uint8_t>(scan), out);
  *out = code;
  return KeyStatus::kKey;
}

KeyStatus Keys::GetKey(uint8_t* code) {
  *code = 0;
  if (keys_.TakeHeld(code)) return KeyStatus::kKey;
  // A break noted while no key was awaited is acted on now.
  if (g_break != 0) return Break();
  if (!console_) {
    const KeyStatus status = keys_.StreamKey(code);
    return status == KeyStatus::kBreak ? Break() : status;
  }
  if (screen_ != nullptr) screen_->AwaitingKey();
  return ReadConsoleKey(code);
}

bool Keys::KeyOf(const KEY_EVENT_RECORD& k, uint8_t* code, int* scan) {
  *code = 0;
  *scan = -1;
  if (!k.bKeyDown) return false;
  switch (k.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    default:
      break;
  }
  const wchar_t ch = k.uChar.UnicodeChar;
  const DWORD state = k.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  // Alt with a key is an extended key on the PC; AltGr (Ctrl and Alt) types
  // characters.
  if (ch == 0 || (alt && !(ctrl && ch >= 0x20))) {
    if (ch == 0 && k.wVirtualKeyCode == '2' && ctrl) {
      *scan = kScanCtrlAt;
      return true;
    }
    const uint8_t s = ScanOf(k);
    if (s == 0) return false;
    *scan = s;
    return true;
  }
  if (ch < 0x80) {
    *code = static_cast<uint8_t>(ch);
    return true;
  }
  *code = pc::UnicodeToCp437(static_cast<uint16_t>(ch));
  return *code != 0;
}

KeyStatus Keys::ReadConsoleKey(uint8_t* code) {
  for (;;) {
    if (repeats_ > 0) {
      --repeats_;
      return Deliver(repeat_code_, repeat_scan_, code);
    }
    const HANDLE waits[2] = {in_, g_break_event};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0 + 1 || g_break != 0) return Break();
    if (woke != WAIT_OBJECT_0) return KeyStatus::kEndOfInput;
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputW(in_, &record, 1, &n)) return KeyStatus::kEndOfInput;
    if (n == 0) continue;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      // A window made smaller shows the prompt another way, now.
      if (screen_ != nullptr) screen_->AwaitingKey();
      continue;
    }
    if (record.EventType != KEY_EVENT) continue;
    uint8_t c = 0;
    int scan = -1;
    if (!KeyOf(record.Event.KeyEvent, &c, &scan)) continue;
    const WORD count = record.Event.KeyEvent.wRepeatCount;
    if (count > 1) {
      repeats_ = static_cast<uint16_t>(count - 1);
      repeat_code_ = c;
      repeat_scan_ = scan;
    }
    return Deliver(c, scan, code);
  }
}

bool Keys::KeyWaiting() {
  if (keys_.HoldsScan() || repeats_ > 0) return true;
  if (console_) {
    INPUT_RECORD records[16];
    DWORD n = 0;
    if (!PeekConsoleInputW(in_, records, 16, &n)) return false;
    for (DWORD i = 0; i < n; ++i) {
      uint8_t c = 0;
      int scan = -1;
      if (records[i].EventType == KEY_EVENT && KeyOf(records[i].Event.KeyEvent, &c, &scan)) {
        return true;
      }
    }
    return false;
  }
  if (keys_.Buffered() > 0) return true;
  if (keys_.Ended()) return false;
  if (!pipe_) return true;
  DWORD available = 0;
  return PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

bool Keys::BreakNoted() { return g_break != 0; }

Keys::Got Keys::Read(uint8_t* to, uint16_t room, int, uint16_t* count) {
  while (pipe_) {
    if (g_break != 0) return Got::kBreak;
    DWORD available = 0;
    if (!PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr)) return Got::kEnd;
    if (available > 0) break;
    WaitForSingleObject(g_break_event, 10);
  }
  DWORD n = 0;
  if (!ReadFile(in_, to, room, &n, nullptr) || n == 0) return Got::kEnd;
  *count = static_cast<uint16_t>(n);
  return Got::kBytes;
}

}  // namespace win
