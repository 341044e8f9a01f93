// The Windows backend's folders: the current directory of each drive (kept
// for the drive left, as DOS keeps one), making and removing folders (never
// a junction in the place of one), attributes (a link is what it leads to),
// the search (every match, sorted by its DOS name, each file's number kept
// for SameFile) and the full path of a name, links followed.
#include "platform/windows/dos_text.h"
#include "platform/windows/files.h"
#include "platform/windows/win32_paths.h"
#include "util/dos_rules.h"

namespace win {

using platform::DosError;
using platform::FileHandle;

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

}  // namespace win
