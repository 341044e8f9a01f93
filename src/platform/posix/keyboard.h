// PC keystrokes from the host's standard input: a terminal in raw mode only
// while a key is awaited, or a pipe or file read as key bytes.
#ifndef MORVANE_PLATFORM_POSIX_KEYBOARD_H
#define MORVANE_PLATFORM_POSIX_KEYBOARD_H

#include <stdint.h>

#include "platform/platform.h"

namespace posix {

class TerminalVideo;

class PosixKeyboard {
 public:
  // video: to show the prompt's row on the controlling terminal when
  // standard output is not one.
  PosixKeyboard(int fd, TerminalVideo* video);

  platform::KeyStatus GetKey(uint8_t* code);
  bool KeyWaiting();
  // Gives the terminal back as it was; safe to call more than once.
  void Restore();
};

// Installs the handlers that give the terminal back on SIGTERM, SIGHUP and
// SIGQUIT and note SIGINT as the break key.
void InstallSignalHandlers(PosixKeyboard* keyboard);

}  // namespace posix

#endif  // MORVANE_PLATFORM_POSIX_KEYBOARD_H
