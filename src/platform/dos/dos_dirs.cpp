// The DOS backend's directories and paths: the current directory of a
// drive, making and removing directories (never one of a name no DOS file
// can have), attributes (a drive's root is a directory, a device a system
// entry), find first and next, and the full path of a name.
#include "platform/dos/dos_platform.h"
#include "platform/dos/dos_state.h"
#include "util/dos_rules.h"

using platform::DosError;

namespace dos {

namespace {

DosError FindResult(const Regs& r, platform::FindEntry* entry) {
  if (r.carry) return r.ax;
  entry->attr = s.dta[kDtaAttr];
  // Little-endian, as the processor reads it. This runs for every listed
  // file: the name's end is found with the string instructions too.
  __builtin_memcpy(&entry->size, s.dta + kDtaSize, sizeof entry->size);
  const uint8_t* end = s.dta + kDtaName;
  uint16_t left = sizeof s.dta - kDtaName;
  bool ended = false;
  asm("repne scasb" : "+D"(end), "+c"(left), "=@ccz"(ended) : "a"(0) : "memory");
  auto n = static_cast<uint8_t>(end - (s.dta + kDtaName) - (ended ? 1 : 0));
  // DOSBox's FAT drives give a name without an extension with a dot behind
  // it (NOTES.); DOS's name of that file has none.
  if (n > 1 && s.dta[kDtaName + n - 1] == '.') --n;
  // The DTA holds at most 13 characters, which always fit: copied in place,
  // without an append's checks, for every listed file.
  entry->name.raw[0] = n;
  __builtin_memcpy(entry->name.raw + 1, s.dta + kDtaName, n);
  return platform::kOk;
}

}  // namespace

DosError DosPlatform::GetCurrentDir(Str255* path) {
  Regs r;
  r.ax = 0x1900;
  Int21(&r);
  const auto drive = static_cast<uint8_t>(r.ax);
  r = Regs();
  r.ax = 0x4700;
  r.dx = 0;
  r.si = Near(s.path);
  Int21(&r);
  if (r.carry) return r.ax;
  path->Clear();
  path->Append(static_cast<char>('A' + drive));
  path->Append(":\\");
  for (uint16_t i = 0; i < 64 && s.path[i] != '\0'; ++i) path->Append(s.path[i]);
  return platform::kOk;
}

DosError DosPlatform::ChangeDir(const Str255& path) {
  if (path.Length() >= 2 && path.At(1) == ':') {
    const auto drive = static_cast<uint8_t>(UpperLetter(path.At(0)) - 'A');
    Regs r;
    r.ax = 0x0E00;
    r.dx = drive;
    Int21(&r);
    r = Regs();
    r.ax = 0x1900;
    Int21(&r);
    if (static_cast<uint8_t>(r.ax) != drive) return platform::kInvalidDrive;
  }
  Regs r;
  return PathCall(0x3B00, path, &r);
}

DosError DosPlatform::MakeDir(const Str255& path) {
  // DOS makes no directory of a name no DOS file can have; an emulator
  // that maps a host folder may, so it is never asked to.
  for (uint8_t i = 0; i < path.Length(); ++i) {
    if (ForbiddenInName(path.Byte(i))) return platform::kPathNotFound;
  }
  uint8_t attr = 0;
  if (GetAttributes(path, &attr) == platform::kOk && (attr & platform::kAttrSystem) != 0) {
    return platform::kAccessDenied;  // a device
  }
  Regs r;
  return PathCall(0x3900, path, &r);
}

DosError DosPlatform::RemoveDir(const Str255& path) {
  Regs r;
  return PathCall(0x3A00, path, &r);
}

DosError DosPlatform::GetAttributes(const Str255& path, uint8_t* attr) {
  *attr = 0;
  Regs r;
  const DosError err = PathCall(0x4300, path, &r);
  if (err == platform::kOk) {
    *attr = static_cast<uint8_t>(r.cx);
    return err;
  }
  // A drive's root has no directory entry to hold attributes, and FAT
  // drives refuse the question for it (a folder drive answers): C:\, C:
  // and \ are directories wherever DOS can name them.
  if (TrueName(s.path, s.path2) && s.path2[2] == '\\' && s.path2[3] == '\0') {
    *attr = platform::kAttrDirectory;
    return platform::kOk;
  }
  if (err != platform::kFileNotFound) return err;
  // A device (CON, NUL.TFL ...) has no directory entry, yet opens: it is a
  // system entry, never a file of ours.
  Regs o;
  PathCall(0x3D00, path, &o);
  if (o.carry) return err;
  const bool device = IsDevice(static_cast<platform::FileHandle>(o.ax));
  Close(static_cast<platform::FileHandle>(o.ax));
  if (!device) return err;
  *attr = platform::kAttrSystem;
  return platform::kOk;
}

DosError DosPlatform::FindFirst(const Str255& mask, uint8_t attr_mask, platform::FindEntry* entry) {
  Regs r;
  r.cx = attr_mask;
  PathCall(0x4E00, mask, &r);
  return FindResult(r, entry);
}

DosError DosPlatform::FindNext(platform::FindEntry* entry) {
  Regs r;
  r.ax = 0x4F00;
  Int21(&r);
  return FindResult(r, entry);
}

DosError DosPlatform::FullPath(const Str255& path, Str255* full) {
  const bool drive_given = path.Length() >= 2 && path.At(1) == ':';
  AsciiZ(path, s.path);
  // Some DOS versions refuse a drive letter alone; "D:." is the same place.
  if (drive_given && path.Length() == 2) {
    s.path[2] = '.';
    s.path[3] = '\0';
  }
  Regs r;
  r.ax = 0x6000;
  r.si = Near(s.path);
  r.di = Near(s.path2);
  Int21(&r);
  if (r.carry) {
    // DOS says "path not found" for a drive that is not there too; the
    // caller tells the two apart.
    if (drive_given) {
      Regs d;
      d.ax = 0x4700;
      d.dx = static_cast<uint8_t>((path.Byte(0) | 0x20) - 'a' + 1);
      d.si = Near(s.path2);
      Int21(&d);
      if (d.carry && d.ax == platform::kInvalidDrive) return platform::kInvalidDrive;
    }
    return r.ax;
  }
  full->Clear();
  for (uint16_t i = 0; i < 128 && s.path2[i] != '\0'; ++i) full->Append(s.path2[i]);
  return platform::kOk;
}

}  // namespace dos
