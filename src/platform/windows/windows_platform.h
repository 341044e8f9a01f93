// The Windows program's backend, over Win32 (kernel32) alone: the files and
// directories of Windows, the text buffer shown on the console, console or
// redirected keys, and the command line as DOS splits it.
#ifndef MORVANE_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H
#define MORVANE_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "platform/files_platform.h"
#include "platform/platform.h"
#include "platform/video_platform.h"
#include "platform/windows/files.h"
#include "platform/windows/keys.h"
#include "platform/windows/screen.h"

namespace win {

// The files are those of Windows (Files); MoveFileExW replaces a file in one
// step, and Win32 takes "/" as a separator.
class WindowsPlatform final
    : public platform::VideoPlatform<Screen, platform::FilesPlatform<Files>> {
 public:
  WindowsPlatform() = default;
  ~WindowsPlatform() = default;

  // Reads the command line and the program's own path, and takes the
  // console (its output, its keys, its control events).
  void Start();

  bool HostOptions() override { return true; }
  bool ScreenIsText() override { return screen_.CurrentOutput() == Screen::Output::kPlain; }

  uint8_t ArgCount() override;
  bool Arg(uint8_t index, Str255* text) override;
  void* Allocate(uint16_t size) override;
  void Free(void* block) override;
  void StdOut(const char* text, uint16_t count) override { screen_.StdOut(text, count); }
  [[noreturn]] void Exit(uint8_t code) override;

  platform::KeyStatus GetKey(uint8_t* code) override { return keys_.GetKey(code); }
  bool KeyWaiting() override { return keys_.KeyWaiting(); }
  bool BreakPending() override { return keys_.BreakPending(); }

 private:
  Screen& Video() override { return screen_; }
  static constexpr int kMaxArgs = 255;

  Screen screen_;
  Keys keys_;
  // Argument 0, the program's path in DOS form, and whether it has one.
  Str255 own_path_;
  bool own_whole_ = true;
  // The arguments where they lie in the command line.
  const wchar_t* arg_start_[kMaxArgs];
  size_t arg_length_[kMaxArgs];
  int arg_count_ = 0;
};

}  // namespace win

#endif  // MORVANE_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H
