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

namespace posix {

class PosixPlatform final : public hostview::HostViewPlatform {
 public:
  // The files are those of `drives` (hostview::HostView::HostDrives() for the
  // shipped program).
  PosixPlatform(int argc, char** argv, std::vector<hostview::Drive> drives);
  ~PosixPlatform() = default;

  bool HostOptions() override { return true; }

  uint8_t ArgCount() override;
  bool Arg(uint8_t index, Str255* text) override;
  void* Allocate(uint16_t size) override;
  void Free(void* block) override;
  void StdOut(const char* text, uint16_t count) override;
  [[noreturn]] void Exit(uint8_t code) override;

  uint8_t BiosModeByte() override { return video_.BiosModeByte(); }
  uint8_t GetVideoMode() override { return video_.GetVideoMode(); }
  void SelectDisplayPage(uint8_t page) override { video_.SelectDisplayPage(page); }
  void SetCursor(uint8_t page, uint8_t col, uint8_t row) override {
    video_.SetCursor(page, col, row);
  }
  void GetCursor(uint8_t* col, uint8_t* row) override { video_.GetCursor(col, row); }
  void SetTextMode(uint8_t mode) override { video_.SetTextMode(mode); }
  platform::TextWindow GetTextWindow() override { return video_.GetTextWindow(); }
  void StoreCell(uint16_t segment, uint16_t offset, uint16_t cell) override {
    video_.StoreCell(segment, offset, cell);
  }
  uint16_t LoadCell(uint16_t segment, uint16_t offset) override {
    return video_.LoadCell(segment, offset);
  }
  void FillCells(uint16_t segment, uint16_t offset, uint16_t count, uint16_t cell) override {
    video_.FillCells(segment, offset, count, cell);
  }
  void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) override {
    video_.MoveCells(segment, to, from, count);
  }

  platform::KeyStatus GetKey(uint8_t* code) override { return keyboard_.GetKey(code); }
  bool KeyWaiting() override { return keyboard_.KeyWaiting(); }
  bool BreakPending() override {
    if (!keyboard_.BreakPending()) return false;
    video_.KeyEchoed();
    return true;
  }
  void Teletype(const char* text, uint16_t count) override { video_.Teletype(text, count); }

 private:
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
