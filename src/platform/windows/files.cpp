// The Windows backend's files: the handle table (a temporary made by
// CreateNew held without sharing, and removed should the run end from
// outside), opening and making files (never through a link, never over a
// read-only file, a folder or a file this run reads), reads, writes, seeks,
// commits, removal and the replace in one step, and SameFile by the file's
// number on its volume. Folders are folders.cpp's.
#include "platform/windows/files.h"

#include "platform/windows/dos_text.h"
#include "platform/windows/win32_paths.h"

namespace win {

using platform::DosError;
using platform::FileHandle;

namespace {

// DOS handles 0 to 4 belong to the standard devices; ours start above them.
constexpr int kFirstHandle = 5;

}  // namespace

Files::Files() { InitializeCriticalSection(&held_lock_); }

Files::~Files() {
  for (Slot& s : slots_) {
    if (s.host != INVALID_HANDLE_VALUE) CloseHandle(s.host);
  }
  if (found_ != nullptr) HeapFree(GetProcessHeap(), 0, found_);
  if (order_ != nullptr) HeapFree(GetProcessHeap(), 0, order_);
  if (entries_ != nullptr) HeapFree(GetProcessHeap(), 0, entries_);
  DeleteCriticalSection(&held_lock_);
}

Files::Slot* Files::SlotOf(FileHandle handle) {
  const int i = handle - kFirstHandle;
  if (i < 0 || i >= kMaxHandles || slots_[i].host == INVALID_HANDLE_VALUE) return nullptr;
  return &slots_[i];
}

DosError Files::AddSlot(HANDLE host, bool writable, bool held, FileHandle* handle) {
  for (int i = 0; i < kMaxHandles; ++i) {
    Slot& s = slots_[i];
    if (s.host != INVALID_HANDLE_VALUE) continue;
    EnterCriticalSection(&held_lock_);
    s.host = host;
    s.writable = writable;
    s.held = held;
    LeaveCriticalSection(&held_lock_);
    *handle = static_cast<FileHandle>(kFirstHandle + i);
    return platform::kOk;
  }
  CloseHandle(host);
  return platform::kTooManyOpenFiles;
}

int Files::OpenHandleCount() const {
  int n = 0;
  for (const Slot& s : slots_) n += s.host != INVALID_HANDLE_VALUE ? 1 : 0;
  return n;
}

DosError Files::Open(const Str255& path, platform::Access access, FileHandle* handle) {
  *handle = platform::kNoHandle;
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(path, name, &device)) return err;
  // As the DOS program: a device is never read from or written to.
  if (device) return platform::kAccessDenied;
  const bool write = access == platform::Access::kReadWrite;
  // No one writes the file while it is read, this run neither.
  const HANDLE h = CreateFileW(name, GENERIC_READ | (write ? GENERIC_WRITE : 0), FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  Facts facts;
  bool refused = !OnDisk(h);
  if (!refused && write) {
    // Read-only by its attribute, as DOS has it, also where the host would
    // let an administrator write.
    refused = !FactsOf(h, &facts) || (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0;
  }
  if (refused) {
    CloseHandle(h);
    return platform::kAccessDenied;
  }
  return AddSlot(h, write, false, handle);
}

DosError Files::Create(const Str255& path, FileHandle* handle) {
  *handle = platform::kNoHandle;
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(path, name, &device)) return err;
  if (device) return platform::kAccessDenied;
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  // Each turn either ends or has seen the name change under it; someone
  // changing it without end gets a refusal.
  for (int turn = 0; turn < 8; ++turn) {
    // A free name is made in one step; what stands there already is opened
    // itself (a link as the link), judged on what was opened, not on what
    // the name showed a moment before, and emptied only then.
    const HANDLE h =
        CreateFileW(name, kAccess, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, kFlags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      const DWORD attributes = GetFileAttributesW(name);
      if (attributes == INVALID_FILE_ATTRIBUTES) return DosErrorOf(err);
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link or junction goes; nothing it leads to changes.
        if (!RemoveLink(name)) return LastError();
        continue;
      }
      // A directory or a read-only file; or a file this run reads, under
      // this name or another (a sharing violation).
      if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return platform::kAccessDenied;
      }
      return DosErrorOf(err);
    }
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (!existed && OnDisk(h)) return AddSlot(h, true, false, handle);
    Facts facts;
    const bool known = OnDisk(h) && FactsOf(h, &facts);
    if (known && (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      CloseHandle(h);
      if (!RemoveLink(name)) return LastError();
      continue;
    }
    DosError refused = platform::kOk;
    if (!known || (facts.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      refused = platform::kAccessDenied;
    } else if (facts.links > 1) {
      // Another name of the file lies elsewhere: this one goes, and a new
      // file takes its place.
      CloseHandle(h);
      if (!DeleteFileW(name) && GetLastError() != ERROR_FILE_NOT_FOUND) return LastError();
      continue;
    } else {
      LARGE_INTEGER zero;
      zero.QuadPart = 0;
      if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        refused = LastError();
      }
    }
    if (refused != platform::kOk) {
      CloseHandle(h);
      return refused;
    }
    return AddSlot(h, true, false, handle);
  }
  return platform::kAccessDenied;
}

DosError Files::CreateNew(const Str255& path, FileHandle* handle) {
  // No sharing at all: another run can neither open nor remove it while
  // this one writes it.
  return MakeNew(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, true, handle);
}

DosError Files::CreateFresh(const Str255& path, FileHandle* handle) {
  return MakeNew(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, false, handle);
}

DosError Files::MakeNew(const Str255& path, DWORD access, DWORD share, bool held,
                        FileHandle* handle) {
  *handle = platform::kNoHandle;
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(path, name, &device)) return err;
  if (device) return platform::kFileExists;
  const HANDLE h = CreateFileW(name, access, share, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // Whatever stands at the name, a directory too, is in the way.
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ||
        GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES) {
      return platform::kFileExists;
    }
    return DosErrorOf(err);
  }
  if (!OnDisk(h)) {
    CloseHandle(h);
    return platform::kAccessDenied;
  }
  return AddSlot(h, true, held, handle);
}

DosError Files::Read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  *got = 0;
  Slot* s = SlotOf(handle);
  if (s == nullptr) return platform::kInvalidHandle;
  if (count == 0) return platform::kOk;
  DWORD n = 0;
  if (!ReadFile(s->host, buffer, count, &n, nullptr)) {
    const DWORD err = GetLastError();
    if (err != ERROR_HANDLE_EOF && err != ERROR_BROKEN_PIPE) return DosErrorOf(err);
  }
  *got = static_cast<uint16_t>(n);
  return platform::kOk;
}

DosError Files::Write(FileHandle handle, const void* buffer, uint16_t count, uint16_t* written) {
  *written = 0;
  Slot* s = SlotOf(handle);
  if (s == nullptr) return platform::kInvalidHandle;
  if (count == 0) return platform::kOk;
  if (!s->writable) return platform::kAccessDenied;
  DWORD n = 0;
  if (!WriteFile(s->host, buffer, count, &n, nullptr)) {
    const DWORD err = GetLastError();
    // A full disk is a short count, as DOS reports it; the caller decides.
    if (err != ERROR_DISK_FULL && err != ERROR_HANDLE_DISK_FULL) return DosErrorOf(err);
  }
  *written = static_cast<uint16_t>(n);
  return platform::kOk;
}

DosError Files::Seek(FileHandle handle, platform::SeekFrom from, int32_t offset,
                     int32_t* position) {
  Slot* s = SlotOf(handle);
  if (s == nullptr) return platform::kInvalidHandle;
  LARGE_INTEGER base;
  base.QuadPart = 0;
  if (from != platform::SeekFrom::kStart) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(s->host, zero, &base,
                          from == platform::SeekFrom::kCurrent ? FILE_CURRENT : FILE_END)) {
      return LastError();
    }
  }
  // As on DOS, a position is 32 bits and any of them can be sought: a
  // library's offset of 0xFFFFFFFF is a place past the end, where a read
  // finds nothing, not a failure.
  const uint32_t at = static_cast<uint32_t>(base.QuadPart + offset);
  LARGE_INTEGER distance;
  distance.QuadPart = at;
  if (!SetFilePointerEx(s->host, distance, nullptr, FILE_BEGIN)) return LastError();
  if (position != nullptr) *position = static_cast<int32_t>(at);
  return platform::kOk;
}

DosError Files::Close(FileHandle handle) {
  Slot* s = SlotOf(handle);
  if (s == nullptr) return platform::kInvalidHandle;
  // A held file is closed only while no control thread is removing it.
  EnterCriticalSection(&held_lock_);
  const BOOL ok = CloseHandle(s->host);
  *s = Slot();
  LeaveCriticalSection(&held_lock_);
  return ok ? platform::kOk : LastError();
}

DosError Files::Commit(FileHandle handle) {
  Slot* s = SlotOf(handle);
  if (s == nullptr) return platform::kInvalidHandle;
  if (!FlushFileBuffers(s->host)) return LastError();
  return platform::kOk;
}

DosError Files::Delete(const Str255& path) {
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(path, name, &device)) return err;
  if (device) return platform::kAccessDenied;
  const DWORD attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  BOOL ok;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link is removed itself, whatever it leads to.
    ok = RemoveLink(name);
  } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return platform::kAccessDenied;
  } else {
    // Another run's temporary, held without sharing, fails here with a
    // sharing violation.
    ok = DeleteFileW(name);
  }
  return ok ? platform::kOk : LastError();
}

DosError Files::Replace(const Str255& from, const Str255& to) {
  return MoveOver(from, to, MOVEFILE_WRITE_THROUGH);
}

// Another run's file at work is open without sharing: the move fails on it.
DosError Files::ReplaceUnsynced(const Str255& from, const Str255& to) {
  return MoveOver(from, to, 0);
}

DosError Files::MoveOver(const Str255& from, const Str255& to, DWORD flags) {
  wchar_t source[kWidePath];
  wchar_t target[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(from, source, &device)) return err;
  if (device) return platform::kAccessDenied;
  if (const DosError err = Win32Name(to, target, &device)) return err;
  if (device) return platform::kAccessDenied;
  const DWORD there = GetFileAttributesW(target);
  if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
      (there & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return platform::kAccessDenied;
  }
  // One step that either replaces the old file or leaves it (on the disk
  // when it returns, with MOVEFILE_WRITE_THROUGH).
  if (!MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | flags)) {
    return LastError();
  }
  return platform::kOk;
}

DosError Files::SameFile(const Str255& path, FileHandle handle, bool* same) {
  *same = false;
  Slot* s = SlotOf(handle);
  if (s == nullptr) return platform::kInvalidHandle;
  if (!s->identified) {
    if (!IdentityOf(s->host, &s->volume, &s->index)) return LastError();
    s->identified = true;
  }
  // A plain file the search returned was numbered by it already.
  const Found* listed = Returned(path);
  if (listed != nullptr && !listed->linked && found_volume_known_) {
    *same = found_volume_ == s->volume && listed->id == s->index;
    return platform::kOk;
  }
  wchar_t name[kWidePath];
  bool device = false;
  if (Win32Name(path, name, &device) != platform::kOk || device) return platform::kOk;
  const HANDLE h =
      CreateFileW(name, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A path that names nothing is not the file.
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME) {
      return platform::kOk;
    }
    return DosErrorOf(err);
  }
  uint32_t volume = 0;
  uint64_t index = 0;
  const bool known = IdentityOf(h, &volume, &index);
  CloseHandle(h);
  if (!known) return LastError();
  *same = volume == s->volume && index == s->index;
  return platform::kOk;
}

void Files::DiscardHeldForExit() {
  // Entered for good: the process ends before anyone could leave it.
  EnterCriticalSection(&held_lock_);
  for (Slot& s : slots_) {
    if (s.host == INVALID_HANDLE_VALUE || !s.held) continue;
    FILE_DISPOSITION_INFO gone;
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(s.host, FileDispositionInfo, &gone, sizeof gone);
  }
}

}  // namespace win
