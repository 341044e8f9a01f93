// How a DOS path reaches Win32 and comes back: its full form behind the
// \\?\ prefix on a drive that exists, or the device it names; the DOS form
// of a Win32 path in upper case; the true name with every link followed.
// And what Win32 tells of a file: its DOS attributes, its identity, where a
// link leads, and a link's removal that never touches what it leads to.
#include "platform/windows/win32_paths.h"

#include "platform/windows/dos_text.h"
#include "util/dos_rules.h"

namespace win {

using platform::DosError;

namespace {

constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                 FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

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

}  // namespace win
