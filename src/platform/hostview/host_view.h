// The host view: the DOS file and directory services of the Platform seam,
// answered on a host file system. Drive letters stand for host folders;
// backslash (and slash) separated paths are resolved component by component
// with case-insensitive matching; each drive's current directory is kept
// here (the process's own working directory never changes); DOS attributes
// come from host entries and host failures become DOS error numbers. Names
// are code page 437 on this side and UTF-8 on the host's (platform/pc/cp437.h).
//
// Its parts, one file each in this folder:
//   dos_names.cpp   names DOS cannot hold, and how a DOS path reaches the host
//   entries.cpp     what a host entry is in DOS terms; host errors as DOS ones
//   resolve.cpp     resolving DOS paths and matching case; the directory calls
//   listings.cpp    the listing cache that makes resolving cheap
//   search.cpp      find first and next
//   open_files.cpp  open files: the handle table, reads, writes, seeks
//   held_files.cpp  temporaries held for this run, and their removal on a signal
//   links.cpp       link safety: creating, replacing and comparing files
//   host_view.cpp   the view made from a drive table
// internal.h declares what the parts share; host_view_platform.h makes the
// view the file half of a backend.
#ifndef MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_H
#define MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace hostview {

struct Drive {
  char letter;            // 'C'
  std::string host_root;  // "/" or a test's temporary folder
  // Current directory of the drive, as components below its root.
  std::vector<std::string> cwd;
  // The host's working directory was gone (or unreadable) at start: no
  // relative name means anything until a directory is entered by its full
  // path. Never the root instead.
  bool cwd_lost = false;
};

class HostView {
 public:
  // The first drive of the table is current.
  explicit HostView(std::vector<Drive> drives);
  ~HostView();
  HostView(const HostView&) = delete;
  HostView& operator=(const HostView&) = delete;

  // The shipped program's table: C: is the host root, its current directory
  // the host's working directory.
  static std::vector<Drive> HostDrives();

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

  // Removes the files made by CreateNew that no one has replaced or deleted
  // yet, in every view of this process; for a signal handler that ends the
  // run (async-signal-safe: one unlink per file, nothing else).
  static void RemoveHeldFilesFromSignal();

  // The host path a DOS path resolves to (for tests and diagnostics); empty
  // when the drive is unknown.
  std::string HostPath(const Str255& path);
  // Drops the cached directory listings, so that changes made behind the
  // back of this view (by a test, between runs) are seen.
  void ForgetListings();
  // Handles open right now (tests check that a run closed every one).
  int OpenHandleCount() const;

  // Host errno to DOS error number, through one table.
  static platform::DosError MapErrno(int err);

  // Called with the name of each moment a test may want a race to happen
  // at: "write" (a Write), "create" (a Create), "lock" (inside CreateNew,
  // the file made but not yet locked), "replace" (a Replace, before
  // anything is looked at) and "rename" (inside Replace, checked and about
  // to rename). Null, as it starts, calls nothing.
  using Probe = void (*)(const char* point);
  void SetProbe(Probe probe);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace hostview

#endif  // MORVANE_PLATFORM_HOSTVIEW_HOST_VIEW_H
