#include "util/paths.h"

#include <stdint.h>

#include "platform/platform.h"
#include "util/dos_rules.h"

using platform::Sys;

bool FilesFound = false;
uint16_t LookupError = 0;

namespace {

// Where "/" separates paths, a user types it as a separator and expects it
// to be one; on DOS it stays plain text.
bool Separates(char c) { return IsSeparator(c, Sys().SlashSeparates()); }

bool EndsInSeparator(const Str255& s) {
  return !s.Empty() && Separates(s.At(static_cast<uint8_t>(s.Length() - 1)));
}

void DropLast(Str255* s, uint8_t n) { s->SetLength(static_cast<uint8_t>(s->Length() - n)); }

Str255 StripSeparators(Str255 s) {
  while (EndsInSeparator(s)) DropLast(&s, 1);
  return s;
}

Str255 Prefix(const Str255& s, uint8_t n) {
  Str255 r;
  r.Assign(s.Chars(), n);
  return r;
}

bool StartsWithDrive(const Str255& s) { return s.Length() >= 2 && s.At(1) == ':'; }

// One entry per backslash of the expanded path; the first is the root's.
constexpr uint8_t kMaxLevels = 20;

// Makes `p` (ending in a separator) a full path from a drive's root. False
// when no full form can be had: nothing must be made then. For the form
// C:NAME, `drive_dir` gets that drive's current directory.
bool ExpandForWalk(Str255* p, Str255* drive_dir) {
  drive_dir->Clear();
  if (StartsWithDrive(*p)) {
    if (p->Length() < 3 || Separates(p->At(2))) {
      // The drive's root: makes the drive current; the walk goes on whatever
      // the outcome.
      Sys().ChangeDir(Prefix(*p, 3));
      return true;
    }
    // C:NAME is relative to that drive's current directory. Entering "C:."
    // makes the drive current without moving it, so that its directory can
    // be read; a missing drive leaves another drive current, whose
    // directory must not be taken instead.
    Str255 here = Prefix(*p, 2);
    here.Append('.');
    if (Sys().ChangeDir(here) != platform::kOk) return false;
    Str255 cwd;
    if (Sys().GetCurrentDir(&cwd) != platform::kOk || cwd.Length() < 2 ||
        (cwd.Byte(0) | 0x20) != (p->Byte(0) | 0x20)) {
      return false;
    }
    *drive_dir = cwd;
    if (!EndsInSeparator(cwd)) cwd.Append('\\');
    cwd.Append(p->Chars() + 2, static_cast<uint16_t>(p->Length() - 2));
    *p = cwd;
    return true;
  }
  Str255 cwd;
  if (Sys().GetCurrentDir(&cwd) != platform::kOk || cwd.Length() < 2) return false;
  if (!p->Empty() && Separates(p->At(0))) {
    cwd.SetLength(2);
  } else if (!EndsInSeparator(cwd)) {
    cwd.Append('\\');
  }
  // Past 255 characters the tail is lost, and with it only levels below the
  // last separator that still fits: the walk never makes a cut-off name.
  cwd.Append(*p);
  *p = cwd;
  return true;
}

}  // namespace

void NormalizeDir(bool with_backslash, Str255* path) {
  if (with_backslash) {
    while (path->Length() >= 2 && Separates(path->At(static_cast<uint8_t>(path->Length() - 1))) &&
           Separates(path->At(static_cast<uint8_t>(path->Length() - 2)))) {
      DropLast(path, 2);
    }
    // A 255-character path has no room left and comes back as it is.
    if (!EndsInSeparator(*path)) path->Append('\\');
    return;
  }
  while (EndsInSeparator(*path)) DropLast(path, 1);
}

bool IsDirectory(const Str255& path) {
  // "\." names the directory itself, and a drive's root for C: or C:\.
  Str255 probe = StripSeparators(path);
  probe.Append("\\.");
  uint8_t attr = 0;
  LookupError = Sys().GetAttributes(probe, &attr);
  if (LookupError != platform::kOk) attr = 0;
  return (attr & platform::kAttrDirectory) != 0;
}

void MakePath(const Str255& path, bool restore_dir) {
  LookupError = 0;
  Str255 saved;
  const bool restore = restore_dir && Sys().GetCurrentDir(&saved) == platform::kOk;

  Str255 p = path;
  if (!EndsInSeparator(p)) p.Append('\\');
  Str255 drive_dir;
  if (ExpandForWalk(&p, &drive_dir)) {
    // Positions counted from 1, as the level table keeps them.
    int16_t levels[kMaxLevels];
    uint8_t count = 0;
    for (uint8_t i = 0; i < p.Length() && count < kMaxLevels; ++i) {
      if (Separates(p.At(i))) levels[count++] = static_cast<int16_t>(i + 1);
    }
    for (uint8_t k = 1; k < count && LookupError == 0; ++k) {
      const Str255 level = Prefix(p, static_cast<uint8_t>(levels[k] - 1));
      const platform::DosError err = Sys().ChangeDir(level);
      // A folder that could not be read is no missing one: nothing is
      // made from that answer.
      if (err != platform::kPathNotFound && err != platform::kFileNotFound &&
          err != platform::kOk && err != platform::kAccessDenied) {
        LookupError = err;
      } else if (err != platform::kOk) {
        Sys().MakeDir(level);
        Sys().ChangeDir(level);
      }
    }
  }

  // C:NAME must name the same directory afterwards, so the named drive goes
  // back to its own directory too before the starting drive is made current.
  if (restore && !drive_dir.Empty()) Sys().ChangeDir(drive_dir);
  // Not back where it stood, the run would take relative names from the
  // folder made.
  if (restore) {
    const platform::DosError back = Sys().ChangeDir(saved);
    if (back != platform::kOk) LookupError = back;
  }
}

void CheckFilesExist(const Str255& mask) {
  platform::FindEntry entry;
  LookupError = Sys().FindFirst(mask, 0, &entry);
  FilesFound = LookupError == platform::kOk;
}
