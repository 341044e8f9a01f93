// The real DOS backend: files and directories through INT 21h, the text
// buffer written directly at B800 or B000, keys through INT 16h, the
// command tail of the PSP, the copy buffer inside the program's segment.
// It has the operations of platform::Platform without deriving from it:
// the table of virtual functions, the functions only that table kept and
// the object passed to every call were a large part of a .COM that must
// stay within 26 KB.
#ifndef MORVANE_PLATFORM_DOS_DOS_PLATFORM_H
#define MORVANE_PLATFORM_DOS_DOS_PLATFORM_H

#include <stdint.h>

#include "platform/dos/bios.h"
#include "platform/platform.h"

namespace dos {

class DosPlatform {
 public:
  // Holds nothing; the state lives in .bss (dos_platform.cpp).
  constexpr DosPlatform() = default;
  ~DosPlatform() = default;

  // Takes over Ctrl-Break, Ctrl-C and critical errors, sets the program's
  // own disk transfer area, reads the command tail and forces a text mode.
  void Start();

  platform::DosError Open(const Str255& path, platform::Access access,
                          platform::FileHandle* handle);
  platform::DosError Create(const Str255& path, platform::FileHandle* handle);
  // A listed file, or a member's new file: DOS lists no device, and a
  // member's name never names one. Each member costs one call to open or
  // create it, with no look at its true name, its attributes or its handle.
  platform::DosError OpenListed(const Str255& path, platform::FileHandle* handle);
  platform::DosError CreateNew(const Str255& path, platform::FileHandle* handle);
  platform::DosError CreateFresh(const Str255& path, platform::FileHandle* handle);
  platform::DosError Read(platform::FileHandle handle, void* buffer, uint16_t count, uint16_t* got);
  platform::DosError Write(platform::FileHandle handle, const void* buffer, uint16_t count,
                           uint16_t* written);
  platform::DosError Seek(platform::FileHandle handle, platform::SeekFrom from, int32_t offset,
                          int32_t* position);
  platform::DosError Close(platform::FileHandle handle);
  platform::DosError Commit(platform::FileHandle handle);
  platform::DosError Delete(const Str255& path);
  platform::DosError Replace(const Str255& from, const Str255& to);
  bool ReplaceOverwrites() { return false; }
  // DOS's rename is no slower for being durable, and no other run holds a file.
  platform::DosError ReplaceUnsynced(const Str255& from, const Str255& to) {
    return Replace(from, to);
  }
  platform::DosError GetCurrentDir(Str255* path);
  platform::DosError ChangeDir(const Str255& path);
  platform::DosError MakeDir(const Str255& path);
  platform::DosError RemoveDir(const Str255& path);
  platform::DosError GetAttributes(const Str255& path, uint8_t* attr);
  platform::DosError FindFirst(const Str255& mask, uint8_t attr_mask, platform::FindEntry* entry);
  platform::DosError FindNext(platform::FindEntry* entry);
  platform::DosError FullPath(const Str255& path, Str255* full);
  platform::DosError SameFile(const Str255& path, platform::FileHandle handle, bool* same);
  bool OneNamePerFile() { return true; }
  bool SlashSeparates() { return false; }
  bool HostOptions() { return false; }
  bool ScreenIsText() { return false; }

  uint8_t ArgCount();
  bool Arg(uint8_t index, Str255* text);
  void* Allocate(uint16_t size);
  void Free(void* block);
  void StdOut(const char* text, uint16_t count);
  [[noreturn]] void Exit(uint8_t code);

  uint8_t BiosModeByte() { return Peek8(kBiosData, kBiosVideoMode); }
  uint8_t GetVideoMode();
  void SelectDisplayPage(uint8_t page);
  void SetCursor(uint8_t page, uint8_t col, uint8_t row);
  void GetCursor(uint8_t* col, uint8_t* row);
  void SetTextMode(uint8_t mode);
  platform::TextWindow GetTextWindow() { return platform::TextWindow{0, 0, 79, 24}; }
  void StoreCell(uint16_t segment, uint16_t offset, uint16_t cell) {
    Poke16(segment, offset, cell);
  }
  uint16_t LoadCell(uint16_t segment, uint16_t offset) { return Peek16(segment, offset); }
  void StoreCells(uint16_t segment, uint16_t offset, uint8_t attr, const uint8_t* chars,
                  uint16_t count) {
    StoreText(segment, offset, attr, chars, count);
  }
  void FillCells(uint16_t segment, uint16_t offset, uint16_t count, uint16_t cell) {
    FillWords(segment, offset, count, cell);
  }
  void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) {
    MoveWords(segment, to, from, count);
  }

  platform::KeyStatus GetKey(uint8_t* code);
  bool KeyWaiting();
  bool BreakPending();
  void Teletype(const char* text, uint16_t count);
};

// The one backend of the program.
extern DosPlatform host;  // NOLINT(bugprone-dynamic-static-initializers): a declaration only

}  // namespace dos

namespace platform {

// The DOS program links this backend alone, and every source sees this
// header first (the build includes it): the core's calls are plain calls,
// with no table of virtual functions between, no object to pass, and
// nothing kept that the program never calls.
inline dos::DosPlatform& Sys() { return dos::host; }

}  // namespace platform

#endif  // MORVANE_PLATFORM_DOS_DOS_PLATFORM_H
