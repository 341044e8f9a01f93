#include "tool/folders.h"

#include <stdint.h>

#include "platform/platform.h"
#include "tool/io_guard.h"
#include "tool/program.h"
#include "util/paths.h"

namespace {

Str255 StripSeparators(Str255 s) {
  while (EndsInSeparator(s)) s.SetLength(static_cast<uint8_t>(s.Length() - 1));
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
      FolderEnter(Prefix(*p, 3), kAnswerOnly);
      return true;
    }
    // C:NAME is relative to that drive's current directory. Entering "C:."
    // makes the drive current without moving it, so that its directory can
    // be read; a missing drive leaves another drive current, whose
    // directory must not be taken instead.
    Str255 here = Prefix(*p, 2);
    here.Append('.');
    if (!FolderEnter(here, kAnswerOnly)) return false;
    Str255 cwd;
    if (!FolderCurrent(&cwd, kAnswerOnly) || cwd.Length() < 2 ||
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
  if (!FolderCurrent(&cwd, kAnswerOnly) || cwd.Length() < 2) return false;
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

bool IsDirectory(const Str255& path) {
  // "\." names the directory itself, and a drive's root for C: or C:\.
  Str255 probe = StripSeparators(path);
  probe.Append("\\.");
  return (AttributesOf(probe, kDoLook | kOfDir) & platform::kAttrDirectory) != 0;
}

void MakePath(const Str255& path, bool restore_dir) {
  Str255 saved;
  const bool restore = restore_dir && FolderCurrent(&saved, kAnswerOnly);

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
    for (uint8_t k = 1; k < count; ++k) {
      const Str255 level = Prefix(p, static_cast<uint8_t>(levels[k] - 1));
      if (FolderEnter(level, kDoLook | kOfDir)) continue;
      // A folder that could not be read is no missing one: nothing is
      // made from that answer, and the walk ends.
      const uint16_t err = Program.IoError;
      if (err != platform::kPathNotFound && err != platform::kFileNotFound &&
          err != platform::kAccessDenied) {
        break;
      }
      TakeIoError();
      FolderMake(level, kAnswerOnly);
      FolderEnter(level, kAnswerOnly);
    }
  }

  // C:NAME must name the same directory afterwards, so the named drive goes
  // back to its own directory too before the starting drive is made current.
  if (restore && !drive_dir.Empty()) FolderEnter(drive_dir, kAnswerOnly);
  // Not back where it stood, the run would take relative names from the
  // folder made: that failure is the one told.
  if (restore) {
    const uint16_t walk = TakeIoError();
    if (FolderEnter(saved, kDoLook | kOfDir)) Fail(walk, kDoLook | kOfDir);
  }
}

bool HoldsFiles(const Str255& mask) {
  platform::FindEntry entry;
  return ListFirst(mask, &entry, kDoList | kOfDir);
}
