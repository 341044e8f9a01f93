#include "platform/windows/files.h"

#include "platform/windows/dos_text.h"
#include "util/dos_rules.h"

namespace win {

using platform::DosError;
using platform::FileHandle;

namespace {

// DOS handles 0 to 4 belong to the standard devices; ours start above them.
constexpr int kFirstHandle = 5;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                 FILE_ATTRIBUTE_ARCHIVE;

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix != L'\0'; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

size_t WideLength(const wchar_t* text) {
  size_t n = 0;
  while (text[n] != L'\0') ++n;
  return n;
}

void CopyWide(wchar_t* to, const wchar_t* from) {
  while ((*to++ = *from++) != L'\0') {
  }
}

// The drives there are, asked once a run: GetDriveTypeW would look at the
// volume, which under Wine can stall a run for a second.
bool DriveExists(wchar_t letter) {
  static DWORD drives = 0;
  static bool asked = false;
  if (!asked) {
    drives = GetLogicalDrives();
    asked = true;
  }
  const int i = UpperLetter(letter) - L'A';
  return i >= 0 && i < 26 && ((drives >> i) & 1) != 0;
}

// "X:\" and what follows: the form every path of a drive takes in full.
bool DriveForm(const wchar_t* full) {
  return IsLetter(full[0]) && full[1] == L':' && full[2] == L'\\';
}

// What a path names for Win32: its full form, the current directory and a
// drive's own directory taken as DOS takes them, behind the \\?\ prefix so
// that Win32 changes nothing more (its form is final), or the device it
// names (NUL, CON.TXT: `*device` set, `out` the device's path).
DosError Win32Name(const Str255& path, wchar_t* out, bool* device) {
  *device = false;
  // Names are matched without regard to case, and one that exists nowhere
  // is made in upper case, as DOS makes every name.
  Str255 upper = path;
  UpperChars(upper.Chars(), upper.Length());
  wchar_t given[kWidePath];
  if (DosToWide(upper, given) == 0) return platform::kPathNotFound;
  wchar_t full[kWidePath];
  const DWORD n = GetFullPathNameW(given, kWidePath - 8, full, nullptr);
  if (n == 0 || n >= kWidePath - 8) return platform::kPathNotFound;
  if (StartsWith(full, L"\\\\.\\")) {
    *device = true;
    CopyWide(out, full);
    return platform::kOk;
  }
  if (!DriveForm(full) || !DriveExists(full[0])) return platform::kPathNotFound;
  CopyWide(out, L"\\\\?\\");
  CopyWide(out + 4, full);
  return platform::kOk;
}

DosError LastError() { return DosErrorOf(GetLastError()); }

uint8_t DosAttributesOf(DWORD attributes) {
  uint8_t attr = static_cast<uint8_t>(attributes & kDosAttributes);
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) attr |= platform::kAttrSystem;
  return attr;
}

// What an open file is: its attributes, size and number of names, from the
// two queries that cost no look at the volume.
struct Facts {
  DWORD attributes;
  uint64_t size;
  DWORD links;
};

bool FactsOf(HANDLE h, Facts* facts) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
    return false;
  }
  facts->attributes = basic.FileAttributes;
  facts->size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  facts->links = standard.NumberOfLinks;
  return true;
}

// Which file an open handle is: its volume and, unless null, its number
// there.
bool IdentityOf(HANDLE h, uint32_t* volume, uint64_t* index) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  *volume = info.dwVolumeSerialNumber;
  if (index != nullptr) {
    *index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  }
  return true;
}

// What a link or junction leads to, as the name would give it when opened:
// false when it leads nowhere.
bool Followed(const wchar_t* name, Facts* facts) {
  const HANDLE h =
      CreateFileW(name, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = FactsOf(h, facts);
  CloseHandle(h);
  return ok;
}

// Removes the link or junction at `name` itself, never what it leads to:
// it is opened as the link and must show itself as one before it goes (a
// host that opens what a link leads to instead, as Wine does, keeps it).
bool RemoveLink(const wchar_t* name) {
  const HANDLE h =
      CreateFileW(name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  Facts facts;
  bool gone = FactsOf(h, &facts) && (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (gone) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    gone =
        SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  }
  CloseHandle(h);
  if (!gone) SetLastError(ERROR_ACCESS_DENIED);
  return gone;
}

// A file made or opened for writing must be a file on a disk.
bool OnDisk(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

void Assign(Str255* out, const Str255& from) { out->Assign(from); }

// Win32 text of a path in DOS form: upper case, and only where it has one.
DosError DosPathOf(const wchar_t* wide, Str255* out) {
  Str255 text;
  if (!WideToDos(wide, WideLength(wide), &text)) return platform::kPathNotFound;
  UpperChars(text.Chars(), text.Length());
  Assign(out, text);
  return platform::kOk;
}

// The true name of a full path (X:\...): every link or junction on the way
// followed, as DOS's TRUENAME and the Linux build give it. A path with none
// stays as it is; one that leads off every drive letter (a share, a volume
// without a letter) stays as given, the only form DOS can name.
void Truename(wchar_t* full) {
  // The deepest part of the path that exists, and whether a link lies on it.
  size_t length = WideLength(full);
  size_t exists = 0;
  bool linked = false;
  wchar_t prefix[kWidePath + 4];
  CopyWide(prefix, L"\\\\?\\");
  for (size_t i = 3; i <= length; ++i) {
    if (i < length && !IsSeparator(full[i], true)) continue;
    for (size_t k = 0; k < i; ++k) prefix[4 + k] = full[k];
    prefix[4 + i] = L'\0';
    const DWORD a = GetFileAttributesW(prefix);
    if (a == INVALID_FILE_ATTRIBUTES) break;
    exists = i;
    linked = linked || (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  if (!linked) return;
  for (size_t k = 0; k < exists; ++k) prefix[4 + k] = full[k];
  prefix[4 + exists] = L'\0';
  const HANDLE h = CreateFileW(prefix, 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  wchar_t final_name[kWidePath];
  const DWORD n = GetFinalPathNameByHandleW(h, final_name, kWidePath, VOLUME_NAME_DOS);
  CloseHandle(h);
  if (n == 0 || n >= kWidePath) return;
  const wchar_t* real = StartsWith(final_name, L"\\\\?\\") ? final_name + 4 : final_name;
  if (!DriveForm(real)) return;
  const size_t real_length = WideLength(real);
  const size_t tail = length - exists;
  if (real_length + tail + 1 >= kWidePath) return;
  // The part that does not exist yet follows the real place of its parent.
  wchar_t joined[kWidePath];
  CopyWide(joined, real);
  size_t j = real_length;
  if (j > 3 && joined[j - 1] == L'\\') --j;
  for (size_t k = exists; k < length; ++k) joined[j++] = full[k];
  joined[j] = L'\0';
  CopyWide(full, joined);
}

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
  *handle = platform::kNoHandle;
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(path, name, &device)) return err;
  if (device) return platform::kFileExists;
  // No sharing at all: another run can neither open nor remove it while
  // this one writes it.
  const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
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
  return AddSlot(h, true, true, handle);
}

DosError Files::CreateFresh(const Str255& path, FileHandle* handle) {
  *handle = platform::kNoHandle;
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(path, name, &device)) return err;
  if (device) return platform::kFileExists;
  const HANDLE h =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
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
  return AddSlot(h, true, false, handle);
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

DosError Files::GetCurrentDir(Str255* path) {
  path->Clear();
  wchar_t cwd[kWidePath];
  const DWORD n = GetCurrentDirectoryW(kWidePath, cwd);
  if (n == 0 || n >= kWidePath) return platform::kPathNotFound;
  const wchar_t* dir = StartsWith(cwd, L"\\\\?\\") ? cwd + 4 : cwd;
  // A share has no drive letter, and a DOS path none of its names.
  if (!DriveForm(dir)) return platform::kPathNotFound;
  return DosPathOf(dir, path);
}

DosError Files::ChangeDir(const Str255& path) {
  wchar_t given[kWidePath];
  const size_t n = DosToWide(path, given);
  if (n >= 2 && given[1] == L':') {
    const wchar_t letter = UpperLetter(given[0]);
    if (!IsLetter(letter) || !DriveExists(letter)) return platform::kInvalidDrive;
    wchar_t cwd[kWidePath];
    const DWORD k = GetCurrentDirectoryW(kWidePath, cwd);
    const bool known = k > 0 && k < kWidePath && DriveForm(cwd);
    if (!known || UpperLetter(cwd[0]) != letter) {
      // The drive left keeps its directory, as DOS keeps one for each
      // drive, where Win32 looks for it (the variable "=C:").
      if (known) {
        const wchar_t variable[4] = {L'=', UpperLetter(cwd[0]), L':', L'\0'};
        SetEnvironmentVariableW(variable, cwd);
      }
      const wchar_t drive[3] = {letter, L':', L'\0'};
      const wchar_t root[4] = {letter, L':', L'\\', L'\0'};
      if (!SetCurrentDirectoryW(drive)) SetCurrentDirectoryW(root);
    }
    if (n == 2) return platform::kOk;
  }
  wchar_t full[kWidePath];
  const DWORD k = GetFullPathNameW(given, kWidePath, full, nullptr);
  if (n == 0 || k == 0 || k >= kWidePath || !DriveForm(full)) return platform::kPathNotFound;
  if (!SetCurrentDirectoryW(full)) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_DIRECTORY) return platform::kPathNotFound;
    return DosErrorOf(err);
  }
  return platform::kOk;
}

DosError Files::MakeDir(const Str255& path) {
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(path, name, &device)) return err;
  if (device) return platform::kAccessDenied;
  if (!CreateDirectoryW(name, nullptr)) {
    const DWORD err = GetLastError();
    // DOS answers "access denied" for a name that is taken.
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return platform::kAccessDenied;
    return DosErrorOf(err);
  }
  return platform::kOk;
}

DosError Files::RemoveDir(const Str255& path) {
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(path, name, &device)) return err;
  if (device) return platform::kAccessDenied;
  // A junction or folder link is a reparse point: never removed in the
  // place of a folder.
  const DWORD attributes = GetFileAttributesW(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return platform::kAccessDenied;
  }
  return RemoveDirectoryW(name) ? platform::kOk : DosErrorOf(GetLastError());
}

DosError Files::GetAttributes(const Str255& path, uint8_t* attr) {
  *attr = 0;
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(path, name, &device)) return err;
  if (device) {
    // No file of ours: a system entry, as the DOS program reports it.
    *attr = platform::kAttrSystem;
    return platform::kOk;
  }
  DWORD attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link is what it leads to; one that leads nowhere is a system entry.
    Facts facts;
    attributes = Followed(name, &facts) ? facts.attributes : FILE_ATTRIBUTE_SYSTEM;
  }
  *attr = DosAttributesOf(attributes);
  return platform::kOk;
}

bool Files::Remember(const Found& entry) {
  if (found_count_ == found_capacity_) {
    const uint32_t capacity = found_capacity_ == 0 ? 64 : found_capacity_ * 2;
    const HANDLE heap = GetProcessHeap();
    void* more = found_ == nullptr ? HeapAlloc(heap, 0, capacity * sizeof(Found))
                                   : HeapReAlloc(heap, 0, found_, capacity * sizeof(Found));
    if (more == nullptr) return false;
    found_ = static_cast<Found*>(more);
    found_capacity_ = capacity;
  }
  found_[found_count_++] = entry;
  return true;
}

void Files::SortFound() {
  // A merge sort of the entries' numbers: stable, and n log n for folders
  // of any size.
  const HANDLE heap = GetProcessHeap();
  if (order_ != nullptr) HeapFree(heap, 0, order_);
  order_ = static_cast<uint32_t*>(
      HeapAlloc(heap, 0, static_cast<size_t>(found_count_ + 1) * 2 * sizeof(uint32_t)));
  if (order_ == nullptr) {
    found_count_ = 0;
    return;
  }
  uint32_t* from = order_;
  uint32_t* to = order_ + found_count_ + 1;
  for (uint32_t i = 0; i < found_count_; ++i) from[i] = i;
  const auto before = [this](uint32_t a, uint32_t b) {
    const Found& x = found_[a];
    const Found& y = found_[b];
    const uint8_t n = x.length < y.length ? x.length : y.length;
    for (uint8_t i = 0; i < n; ++i) {
      const auto cx = static_cast<uint8_t>(x.name[i]);
      const auto cy = static_cast<uint8_t>(y.name[i]);
      if (cx != cy) return cx < cy;
    }
    if (x.length != y.length) return x.length < y.length;
    return x.order < y.order;
  };
  for (uint32_t width = 1; width < found_count_; width *= 2) {
    for (uint32_t lo = 0; lo < found_count_; lo += 2 * width) {
      const uint32_t mid = lo + width < found_count_ ? lo + width : found_count_;
      const uint32_t hi = lo + 2 * width < found_count_ ? lo + 2 * width : found_count_;
      uint32_t i = lo;
      uint32_t j = mid;
      for (uint32_t k = lo; k < hi; ++k) {
        to[k] = (i < mid && (j >= hi || !before(from[j], from[i]))) ? from[i++] : from[j++];
      }
    }
    uint32_t* swap = from;
    from = to;
    to = swap;
  }
  if (from != order_) {
    for (uint32_t i = 0; i < found_count_; ++i) order_[i] = from[i];
  }
}

DosError Files::FindFirst(const Str255& mask, uint8_t attr_mask, platform::FindEntry* entry) {
  found_count_ = 0;
  found_next_ = 0;
  // The directory part, as given, and the pattern behind it.
  uint8_t cut = mask.Length();
  while (cut > 0 && !IsSeparator(mask.At(cut - 1), true) && !(cut == 2 && mask.At(1) == ':')) {
    --cut;
  }
  Str255 pattern;
  pattern.Assign(mask.Chars() + cut, static_cast<uint16_t>(mask.Length() - cut));
  UpperChars(pattern.Chars(), pattern.Length());
  found_dir_.Assign(mask.Chars(), cut);
  Str255 folder_text = found_dir_;
  folder_text.Append('.');
  wchar_t name[kWidePath];
  bool device = false;
  if (const DosError err = Win32Name(folder_text, name, &device)) return err;
  if (device) return platform::kPathNotFound;
  // The folder's entries come with each file's number, so that telling
  // whether one is the library needs no second look at it.
  const HANDLE folder = CreateFileW(name, FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_DIRECTORY) return platform::kPathNotFound;
    return DosErrorOf(err);
  }
  constexpr DWORD kEntriesSize = 64 * 1024;
  if (entries_ == nullptr) entries_ = HeapAlloc(GetProcessHeap(), 0, kEntriesSize);
  found_volume_known_ = IdentityOf(folder, &found_volume_, nullptr);
  const uint8_t excluded = static_cast<uint8_t>(
      ~attr_mask & (platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory));
  // Where a link among them lies, to look at what it leads to.
  size_t folder_length = WideLength(name);
  if (name[folder_length - 1] != L'\\') name[folder_length++] = L'\\';
  uint32_t order = 0;
  DosError failure = entries_ == nullptr ? platform::kInsufficientMemory : platform::kOk;
  for (bool first = true; failure == platform::kOk; first = false) {
    if (!GetFileInformationByHandleEx(
            folder, first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo, entries_,
            kEntriesSize)) {
      const DWORD err = GetLastError();
      if (err != ERROR_NO_MORE_FILES) failure = DosErrorOf(err);
      break;
    }
    const auto* at = static_cast<const unsigned char*>(entries_);
    for (;;) {
      const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const size_t length = e->FileNameLength / sizeof(wchar_t);
      const wchar_t* host = e->FileName;
      const bool dots =
          (length == 1 && host[0] == L'.') || (length == 2 && host[0] == L'.' && host[1] == L'.');
      if (!dots) {
        Found f;
        f.order = order++;
        f.id = static_cast<uint64_t>(e->FileId.QuadPart);
        DWORD attributes = e->FileAttributes;
        uint64_t size = static_cast<uint64_t>(e->EndOfFile.QuadPart);
        f.linked = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (f.linked && folder_length + length + 1 < kWidePath) {
          // A link is what it leads to; one that leads nowhere is a system
          // entry.
          for (size_t k = 0; k < length; ++k) name[folder_length + k] = host[k];
          name[folder_length + length] = L'\0';
          Facts facts;
          if (Followed(name, &facts)) {
            attributes = facts.attributes;
            size = facts.size;
          } else {
            attributes = FILE_ATTRIBUTE_SYSTEM;
            size = 0;
          }
        }
        f.attr = DosAttributesOf(attributes);
        // A name with no DOS form is still listed, its odd characters as
        // <XX>: never a DOS name, so the caller refuses it rather than miss it.
        Str255 dos;
        WideToDos(host, length, &dos);
        UpperChars(dos.Chars(), dos.Length());
        const bool wanted =
            (f.attr & excluded) == 0 && !pattern.Empty() &&
            MatchDosMask(pattern.Chars(), pattern.Length(), dos.Chars(), dos.Length());
        if (wanted) {
          f.size = (f.attr & platform::kAttrDirectory) != 0 ? 0
                   : size > 0xFFFFFFFFu                     ? 0xFFFFFFFFu
                                                            : static_cast<uint32_t>(size);
          f.length = dos.Length();
          for (uint8_t i = 0; i < f.length; ++i) f.name[i] = dos.At(i);
          if (!Remember(f)) {
            failure = platform::kInsufficientMemory;
            break;
          }
        }
      }
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
  CloseHandle(folder);
  if (failure != platform::kOk) {
    found_count_ = 0;
    return failure;
  }
  // Byte order of the names as shown, so a directory always lists the same,
  // whatever order its disk keeps.
  SortFound();
  return FindNext(entry);
}

const Files::Found* Files::Returned(const Str255& path) const {
  const uint8_t dir = found_dir_.Length();
  if (path.Length() <= dir) return nullptr;
  for (uint8_t i = 0; i < dir; ++i) {
    if (path.At(i) != found_dir_.At(i)) return nullptr;
  }
  const char* name = path.Chars() + dir;
  const auto length = static_cast<uint8_t>(path.Length() - dir);
  const Found* hit = nullptr;
  for (uint32_t i = 0; i < found_count_; ++i) {
    const Found& f = found_[i];
    if (f.length != length) continue;
    bool same = true;
    for (uint8_t k = 0; k < length && same; ++k) same = f.name[k] == name[k];
    if (!same) continue;
    // Two host names of one DOS name: which one the path names is the
    // host's to say.
    if (hit != nullptr) return nullptr;
    hit = &f;
  }
  return hit;
}

DosError Files::FindNext(platform::FindEntry* entry) {
  if (found_next_ >= found_count_) return platform::kNoMoreFiles;
  const Found& f = found_[order_[found_next_++]];
  entry->name.Assign(f.name, f.length);
  entry->size = f.size;
  entry->attr = f.attr;
  return platform::kOk;
}

DosError Files::FullPath(const Str255& path, Str255* full) {
  full->Clear();
  wchar_t given[kWidePath];
  const size_t n = DosToWide(path, given);
  if (n == 0 || n + 3 >= kWidePath) return platform::kPathNotFound;
  // The name itself in full, even one Win32 takes for a device (NUL.TFL):
  // asking for the name as a folder leaves its last part as it is.
  given[n] = L'\\';
  given[n + 1] = L'.';
  given[n + 2] = L'\0';
  wchar_t text[kWidePath];
  const DWORD k = GetFullPathNameW(given, kWidePath, text, nullptr);
  if (k == 0 || k >= kWidePath || !DriveForm(text)) return platform::kPathNotFound;
  if (!DriveExists(text[0])) return platform::kInvalidDrive;
  size_t length = WideLength(text);
  if (length > 3 && text[length - 1] == L'\\') text[--length] = L'\0';
  Truename(text);
  Str255 dos;
  if (const DosError err = DosPathOf(text, &dos)) return err;
  Assign(full, dos);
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
