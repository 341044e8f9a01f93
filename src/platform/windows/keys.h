// PC keystrokes for the Windows program, as the BIOS gives them: from the
// console through ReadConsoleInputW (Enter 13, Backspace 8, characters
// through the code page 437 table, extended keys as 0 and then the scan
// code), or from a redirected standard input read as key bytes, as the
// Linux build reads a pipe (a line feed alone or after a carriage return is
// one Enter, UTF-8 characters are read through the table, the end of the
// input ends it). Ctrl-C and Ctrl-Break, through SetConsoleCtrlHandler, are
// the break key; the console's input mode is given back at the end.
#ifndef MORVANE_PLATFORM_WINDOWS_KEYS_H
#define MORVANE_PLATFORM_WINDOWS_KEYS_H

#include <stdint.h>
#include <windows.h>

#include "platform/pc/key_stream.h"
#include "platform/platform.h"

namespace win {

class Files;
class Screen;

class Keys final : private pc::ByteSource {
 public:
  Keys() = default;
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  // Takes the standard input and the console's control events. `screen` is
  // told before each wait for a key at the console; `files` gives up the
  // held temporaries when the console closes.
  void Start(Screen* screen, Files* files);
  // For tests: keys from `input`, a console or not.
  void StartWith(HANDLE input, Screen* screen);

  platform::KeyStatus GetKey(uint8_t* code);
  bool KeyWaiting();
  // A console break noted since the last key or look, taken; the keys
  // typed meanwhile stay in the console for the next program.
  bool BreakPending();
  // Gives the console its input mode back; safe to call more than once.
  void Restore();

  // The PC key of a console key event: a character code (scan -1), or an
  // extended key (code 0 and its scan code); false for no key (a key
  // released, a shift key alone, a character code page 437 lacks).
  static bool KeyOf(const KEY_EVENT_RECORD& event, uint8_t* code, int* scan);
  // Notes the break key, as the control handler does.
  static void NoteBreak();

 private:
  bool BreakNoted() override;
  // A read of the input; a pipe that can be watched is watched until it has
  // bytes or the break comes.
  Got Read(uint8_t* to, uint16_t room, int timeout_ms, uint16_t* count) override;

  platform::KeyStatus Break();
  platform::KeyStatus Deliver(uint8_t code, int scan, uint8_t* out);
  platform::KeyStatus ReadConsoleKey(uint8_t* code);

  HANDLE in_ = INVALID_HANDLE_VALUE;
  bool console_ = false;
  bool pipe_ = false;
  Screen* screen_ = nullptr;
  // The console whose input mode this run changed, and that mode.
  HANDLE mode_console_ = INVALID_HANDLE_VALUE;
  DWORD saved_mode_ = 0;
  bool mode_saved_ = false;
  // A key event's repeats still to come.
  uint16_t repeats_ = 0;
  uint8_t repeat_code_ = 0;
  int repeat_scan_ = -1;
  pc::KeyStream keys_{this};
};

}  // namespace win

#endif  // MORVANE_PLATFORM_WINDOWS_KEYS_H
