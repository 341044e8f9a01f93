// PC keystrokes from the host's standard input: a terminal in raw mode while
// a key is awaited (quiet between two keys, given back as it was at the end),
// or a pipe or file read as key bytes. A terminal is untouched by a run that
// asks for no key.
//
// From a terminal: DEL and Ctrl-H give Backspace (8), Enter and Ctrl-J 13 (so
// do keys typed ahead, which the terminal turned into line feeds), a lone
// Escape 27; cursor and editing keys and F1 to F12, in their CSI and SS3
// forms, give 0 and then the PC scan code; other sequences are dropped whole;
// UTF-8 characters that code page 437 has give their CP437 code, others are
// dropped; Ctrl-C is the break key.
//
// From a pipe or file: each byte is a key, except that a line feed (alone or
// after a carriage return) is one Enter, and UTF-8 characters are read as on
// a terminal (a byte that starts no UTF-8 character is a key of its own);
// the end of the stream ends the input.
#ifndef MORVANE_PLATFORM_POSIX_KEYBOARD_H
#define MORVANE_PLATFORM_POSIX_KEYBOARD_H

#include <signal.h>
#include <stdint.h>
#include <termios.h>

#include "platform/pc/key_stream.h"
#include "platform/platform.h"

namespace posix {

class TerminalVideo;

class PosixKeyboard final : private pc::ByteSource {
 public:
  // video: told before each wait for a key from a terminal, so that the
  // prompt is seen wherever the screen goes.
  PosixKeyboard(int fd, TerminalVideo* video);
  ~PosixKeyboard();
  PosixKeyboard(const PosixKeyboard&) = delete;
  PosixKeyboard& operator=(const PosixKeyboard&) = delete;

  platform::KeyStatus GetKey(uint8_t* code);
  bool KeyWaiting();
  // A SIGINT noted since the last key or look, taken; no key is read.
  bool BreakPending();
  // Gives the terminal back as it was; safe to call more than once.
  void Restore();
  // The part of Restore that a signal handler may do.
  void RestoreFromSignal();

 private:
  using Got = pc::ByteSource::Got;

  bool BreakNoted() override;
  // One poll and read of the descriptor, the break's wake-up pipe beside it.
  Got Read(uint8_t* to, uint16_t room, int timeout_ms, uint16_t* count) override;
  Got Want(uint16_t count, int timeout_ms) { return keys_.Want(count, timeout_ms); }
  uint8_t Peek(uint16_t at) const { return keys_.Peek(at); }
  void Consume(uint16_t count) { keys_.Consume(count); }

  platform::KeyStatus Break();
  platform::KeyStatus ReadTerminalKey(uint8_t* code);
  // Reads the key that starts with the buffered Escape: a code (0 with a
  // held scan code for an extended key), or below 0 when it was dropped or
  // the break came.
  int DecodeEscape();
  // An extended key whose scan code the next read gives.
  int Held(uint8_t scan) {
    uint8_t zero = 0;
    keys_.Extended(scan, &zero);
    return 0;
  }

  void EnterRaw();
  void LeaveRaw();

  int fd_;
  TerminalVideo* video_;
  bool terminal_;
  struct termios saved_;
  // The terminal is in modes of ours (raw, or quiet between two keys).
  volatile sig_atomic_t raw_ = 0;
  pc::KeyStream keys_{this};
};

// Installs the handlers that note SIGINT as the break key and end the run
// on SIGTERM, SIGHUP and SIGQUIT: `at_end` (async-signal-safe: the backend's
// removal of the file being written), the terminal given back, then the
// signal's own end (exit code 128 plus its number, as a shell reports it).
void InstallSignalHandlers(PosixKeyboard* keyboard, void (*at_end)());

}  // namespace posix

#endif  // MORVANE_PLATFORM_POSIX_KEYBOARD_H
