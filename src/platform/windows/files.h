// Files and directories for the Windows program, over Win32 alone. Windows
// already speaks drive letters, backslashes and names without case, so DOS
// paths go to Win32 as they are, in UTF-16 through the project's code page
// 437 table; what DOS took for granted is checked here: a device name is
// never opened as a file, a read-only file is never written, a link or
// junction at a name that is written is never written through, a file this
// run reads is never truncated (it is open without write sharing), and the
// temporary of a library is held without sharing until it is closed, so that
// a second run at the same library gives way.
#ifndef MORVANE_PLATFORM_WINDOWS_FILES_H
#define MORVANE_PLATFORM_WINDOWS_FILES_H

#include <stdint.h>
#include <windows.h>

#include "platform/platform.h"

namespace win {

class Files {
 public:
  Files();
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  platform::DosError Open(const Str255& path, platform::Access access,
                          platform::FileHandle* handle);
  platform::DosError Create(const Str255& path, platform::FileHandle* handle);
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
  platform::DosError ReplaceUnsynced(const Str255& from, const Str255& to);

  platform::DosError GetCurrentDir(Str255* path);
  platform::DosError ChangeDir(const Str255& path);
  platform::DosError MakeDir(const Str255& path);
  platform::DosError RemoveDir(const Str255& path);
  platform::DosError GetAttributes(const Str255& path, uint8_t* attr);
  platform::DosError FindFirst(const Str255& mask, uint8_t attr_mask, platform::FindEntry* entry);
  platform::DosError FindNext(platform::FindEntry* entry);
  platform::DosError FullPath(const Str255& path, Str255* full);
  platform::DosError SameFile(const Str255& path, platform::FileHandle handle, bool* same);

  // The run ends from outside (its console closes, the session ends): every
  // temporary still held is removed when the process is gone. Called from
  // the console's control thread; the files stay locked from then on, so
  // that the run's own thread can no longer close or rename one.
  void DiscardHeldForExit();

  // Handles open right now (tests check that a run closed every one).
  int OpenHandleCount() const;

 private:
  // Replace and ReplaceUnsynced: MoveFileExW with `flags` besides replacing.
  platform::DosError MoveOver(const Str255& from, const Str255& to, DWORD flags);

  struct Slot {
    HANDLE host = INVALID_HANDLE_VALUE;
    bool writable = false;
    bool held = false;  // made by CreateNew and not yet closed
    // Which file it is, once asked (SameFile).
    bool identified = false;
    uint32_t volume = 0;
    uint64_t index = 0;
  };
  // The search in progress: every match, sorted by its DOS name.
  struct Found {
    uint64_t id;  // the file's number on the folder's volume
    uint32_t size;
    uint32_t order;  // as the host listed it, to keep ties stable
    bool linked;     // a link: the number is the link's, not its file's
    uint8_t attr;
    uint8_t length;
    char name[255];
  };
  static constexpr int kMaxHandles = 32;

  Slot* SlotOf(platform::FileHandle handle);
  // The file the search returned under `path` (its folder as the mask gave
  // it, then its name), or null.
  const Found* Returned(const Str255& path) const;
  platform::DosError AddSlot(HANDLE host, bool writable, bool held, platform::FileHandle* handle);
  // A file made anew at `path`, refused when anything stands there.
  platform::DosError MakeNew(const Str255& path, DWORD access, DWORD share, bool held,
                             platform::FileHandle* handle);
  bool Remember(const Found& entry);
  void SortFound();

  Slot slots_[kMaxHandles];
  CRITICAL_SECTION held_lock_;
  Found* found_ = nullptr;
  uint32_t* order_ = nullptr;
  // The search's folder as the mask gave it, and its volume.
  Str255 found_dir_;
  uint32_t found_volume_ = 0;
  bool found_volume_known_ = false;
  // Where a folder's entries are read, on first need.
  void* entries_ = nullptr;
  uint32_t found_count_ = 0;
  uint32_t found_capacity_ = 0;
  uint32_t found_next_ = 0;
};

}  // namespace win

#endif  // MORVANE_PLATFORM_WINDOWS_FILES_H
