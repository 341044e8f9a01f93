// The Windows program's backend, over Win32 (kernel32) alone: the files and
// directories of Windows, the text buffer shown on the console, console or
// redirected keys, and the command line as DOS splits it.
#ifndef MORVANE_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H
#define MORVANE_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "platform/files_platform.h"
#include "platform/platform.h"
#include "platform/windows/files.h"
#include "platform/windows/keys.h"
#include "platform/windows/screen.h"

namespace win {

// The files are those of Windows (Files); MoveFileExW replaces a file in one
// step, and Win32 takes "/" as a separator.
class WindowsPlatform final : public platform::FilesPlatform<Files> {
 public:
  WindowsPlatform() = default;
  ~WindowsPlatform() = default;

  // Reads the command line and the program's own path, and takes the
  // console (its output, its keys, its control events).
  void Start();

  bool HostOptions() override { return true; }

  uint8_t ArgCount() override;
  bool Arg(uint8_t index, Str255* text) override;
  void* Allocate(uint16_t size) override;
  void Free(void* block) override;
  void StdOut(const char* text, uint16_t count) override { screen_.StdOut(text, count); }
  [[noreturn]] void Exit(uint8_t code) override;

  uint8_t BiosModeByte() override { return screen_.Mode(); }
  uint8_t GetVideoMode() override { return screen_.Mode(); }
  void SelectDisplayPage(uint8_t page) override { screen_.SelectDisplayPage(page); }
  void SetCursor(uint8_t page, uint8_t col, uint8_t row) override {
    screen_.SetCursor(page, col, row);
  }
  void GetCursor(uint8_t* col, uint8_t* row) override { screen_.GetCursor(col, row); }
  void SetTextMode(uint8_t mode) override { screen_.SetTextMode(mode); }
  platform::TextWindow GetTextWindow() override { return screen_.Window(); }
  void StoreCell(uint16_t, uint16_t offset, uint16_t cell) override {
    screen_.StoreCell(offset, cell);
  }
  uint16_t LoadCell(uint16_t, uint16_t offset) override { return screen_.LoadCell(offset); }
  void FillCells(uint16_t, uint16_t offset, uint16_t count, uint16_t cell) override {
    screen_.FillCells(offset, count, cell);
  }
  void MoveCells(uint16_t, uint16_t to, uint16_t from, uint16_t count) override {
    screen_.MoveCells(to, from, count);
  }

  platform::KeyStatus GetKey(uint8_t* code) override { return keys_.GetKey(code); }
  bool KeyWaiting() override { return keys_.KeyWaiting(); }
  bool BreakPending() override { return keys_.BreakPending(); }
  void Teletype(const char* text, uint16_t count) override { screen_.Teletype(text, count); }

 private:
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
