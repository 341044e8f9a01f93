#include "platform/posix/keyboard.h"

// Placeholder: the input has always ended.
namespace posix {

PosixKeyboard::PosixKeyboard(int, TerminalVideo*) {}
platform::KeyStatus PosixKeyboard::GetKey(uint8_t* code) {
  *code = 0;
  return platform::KeyStatus::kEndOfInput;
}
bool PosixKeyboard::KeyWaiting() { return false; }
void PosixKeyboard::Restore() {}
void InstallSignalHandlers(PosixKeyboard*) {}

}  // namespace posix
