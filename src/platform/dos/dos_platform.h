// The real DOS backend: files and directories through INT 21h, the text
// buffer written directly at B800 or B000, keys through INT 16h, the
// command tail of the PSP, the copy buffer inside the program's segment.
#ifndef MORVANE_PLATFORM_DOS_DOS_PLATFORM_H
#define MORVANE_PLATFORM_DOS_DOS_PLATFORM_H

#include <stdint.h>

#include "platform/dos/bios.h"
#include "platform/platform.h"

namespace dos {

class DosPlatform final : public platform::Platform {
 public:
  // Holds nothing but its vtable pointer, so that it is constant-initialised
  // without a constructor run; the state lives in .bss (dos_platform.cpp).
  constexpr DosPlatform() = default;
  ~DosPlatform() = default;

  // Takes over Ctrl-Break, Ctrl-C and critical errors, sets the program's
  // own disk transfer area, reads the command tail and forces a text mode.
  void Start();

  platform::DosError Open(const Str255& path, platform::Access access,
                          platform::FileHandle* handle) override;
  platform::DosError Create(const Str255& path, platform::FileHandle* handle) override;
  platform::DosError CreateNew(const Str255& path, platform::FileHandle* handle) override;
  platform::DosError Read(platform::FileHandle handle, void* buffer, uint16_t count,
                          uint16_t* got) override;
  platform::DosError Write(platform::FileHandle handle, const void* buffer, uint16_t count,
                           uint16_t* written) override;
  platform::DosError Seek(platform::FileHandle handle, platform::SeekFrom from, int32_t offset,
                          int32_t* position) override;
  platform::DosError Close(platform::FileHandle handle) override;
  platform::DosError Commit(platform::FileHandle handle) override;
  platform::DosError Delete(const Str255& path) override;
  platform::DosError Replace(const Str255& from, const Str255& to) override;
  bool ReplaceOverwrites() override { return false; }
  platform::DosError GetCurrentDir(Str255* path) override;
  platform::DosError ChangeDir(const Str255& path) override;
  platform::DosError MakeDir(const Str255& path) override;
  platform::DosError GetAttributes(const Str255& path, uint8_t* attr) override;
  platform::DosError FindFirst(const Str255& mask, uint8_t attr_mask,
                               platform::FindEntry* entry) override;
  platform::DosError FindNext(platform::FindEntry* entry) override;
  platform::DosError FullPath(const Str255& path, Str255* full) override;
  platform::DosError SameFile(const Str255& path, platform::FileHandle handle, bool* same) override;
  bool OneNamePerFile() override { return true; }
  bool SlashSeparates() override { return false; }
  bool HostOptions() override { return false; }

  uint8_t ArgCount() override;
  bool Arg(uint8_t index, Str255* text) override;
  void* Allocate(uint16_t size) override;
  void Free(void* block) override;
  void StdOut(const char* text, uint16_t count) override;
  [[noreturn]] void Exit(uint8_t code) override;

  uint8_t BiosModeByte() override { return Peek8(kBiosData, kBiosVideoMode); }
  uint8_t GetVideoMode() override;
  void SelectDisplayPage(uint8_t page) override;
  void SetCursor(uint8_t page, uint8_t col, uint8_t row) override;
  void GetCursor(uint8_t* col, uint8_t* row) override;
  void SetTextMode(uint8_t mode) override;
  platform::TextWindow GetTextWindow() override { return platform::TextWindow{0, 0, 79, 24}; }
  void StoreCell(uint16_t segment, uint16_t offset, uint16_t cell) override {
    Poke16(segment, offset, cell);
  }
  uint16_t LoadCell(uint16_t segment, uint16_t offset) override { return Peek16(segment, offset); }
  void StoreCells(uint16_t segment, uint16_t offset, uint8_t attr, const uint8_t* chars,
                  uint16_t count) override {
    StoreText(segment, offset, attr, chars, count);
  }
  void FillCells(uint16_t segment, uint16_t offset, uint16_t count, uint16_t cell) override {
    FillWords(segment, offset, count, cell);
  }
  void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) override {
    MoveWords(segment, to, from, count);
  }

  platform::KeyStatus GetKey(uint8_t* code) override;
  bool KeyWaiting() override;
  void Teletype(const char* text, uint16_t count) override;
};

}  // namespace dos

#endif  // MORVANE_PLATFORM_DOS_DOS_PLATFORM_H
