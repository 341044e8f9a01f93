// The Linux program's backend: the host view of the host's files, the
// video buffer presented on the terminal, and termios keys.
#ifndef MORVANE_PLATFORM_POSIX_POSIX_PLATFORM_H
#define MORVANE_PLATFORM_POSIX_POSIX_PLATFORM_H

#include <string>
#include <vector>

#include "platform/hostview/host_view_platform.h"
#include "platform/platform.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/terminal_video.h"
#include "platform/video_platform.h"

namespace posix {

class PosixPlatform final
    : public platform::VideoPlatform<TerminalVideo, hostview::HostViewPlatform> {
 public:
  // The files are those of `drives` (hostview::HostView::HostDrives() for the
  // shipped program).
  PosixPlatform(int argc, char** argv, std::vector<hostview::Drive> drives);
  ~PosixPlatform() = default;

  bool HostOptions() override { return true; }
  bool ScreenIsText() override { return video_.CurrentOutput() == TerminalVideo::Output::kPlain; }

  uint8_t ArgCount() override;
  bool Arg(uint8_t index, Str255* text) override;
  void* Allocate(uint16_t size) override;
  void Free(void* block) override;
  void StdOut(const char* text, uint16_t count) override;
  [[noreturn]] void Exit(uint8_t code) override;

  platform::KeyStatus GetKey(uint8_t* code) override { return keyboard_.GetKey(code); }
  bool KeyWaiting() override { return keyboard_.KeyWaiting(); }
  bool BreakPending() override {
    if (!keyboard_.BreakPending()) return false;
    video_.KeyEchoed();
    return true;
  }

 private:
  TerminalVideo& Video() override { return video_; }
  // An argument in the DOS character set; not whole when the host text has
  // no DOS form (shown with <XX> for the bytes that have none).
  struct DosArg {
    std::string text;
    bool whole = true;
  };
  std::vector<DosArg> args_;  // args_[0]: own path in DOS form, once read
  bool own_path_read_ = false;
  TerminalVideo video_;
  PosixKeyboard keyboard_;
};

// Descriptors 0, 1 and 2 that are closed at start are opened on /dev/null,
// so that no file the program opens takes a standard number (the screen
// written into a library, keys read from one). False when that cannot be
// done.
bool FillStandardDescriptors();

// The running executable's path in DOS form (C:\USR\BIN\MORVANE), empty when
// it cannot be had; false when the host path has no DOS form.
bool OwnPathInDosForm(std::string* dos);

}  // namespace posix

#endif  // MORVANE_PLATFORM_POSIX_POSIX_PLATFORM_H
