/*
 * Passes file and directory calls on to the wrapped backend, or makes them fail as two fault specs
 * demand. A call first asks Decide, which numbers it and gives a verdict; the method then calls
 * the backend or fills in a made-up result, and Note logs the outcome either way. The second spec
 * starts counting only once the first has fired. The calls that open a handle share Opening, which
 * fills the set of open handles that Close takes from. A kill leaves from inside Decide, so the
 * operation it hits reaches neither the backend nor the log.
 */
#include "doubles/faulty_platform.h"

#include <string>

#include "doubles/in_process.h"
#include "support/short_text.h"

namespace doubles {

using platform::DosError;
using platform::FileHandle;

namespace {

using support::Text;

// Does a counted operation, numbered `n` among those a spec counts, hit it?
bool Hits(const FaultSpec& spec, uint32_t n) {
  // With `at` = 3, operation 3 alone is hit, or 3, 4, 5 and so on when `lasting` is set. An `at`
  // of 0 hits nothing, even with `lasting`.
  return spec.at != 0 && (n == spec.at || (spec.lasting && n > spec.at));
}

// For a short write the mask shrinks to writes, so `at` = 2 means the second write however many
// reads come between. If `ops` leaves out writes, the mask is empty and the fault cannot fire.
OpMask Counted(const FaultSpec& spec) {
  return spec.kind == FaultSpec::Kind::kShortWrite ? (spec.ops & Bit(Op::kWrite)) : spec.ops;
}

}  // namespace

const char* OpName(Op op) {
  // Indexed by the value of Op, so the names must stand in the order of the enum, and a new
  // operation needs an entry here as well as a larger kOpKinds.
  static const char* const kNames[kOpKinds] = {
      "Open",      "Create",    "Read",          "Write",     "Seek",
      "Close",     "Commit",    "Delete",        "Replace",   "GetCurrentDir",
      "ChangeDir", "MakeDir",   "GetAttributes", "FindFirst", "FindNext",
      "FullPath",  "CreateNew", "SameFile",      "RemoveDir",
  };
  return kNames[static_cast<int>(op)];
}

FaultyPlatform::Verdict FaultyPlatform::Decide(Op op, DosError* error) {
  // Counts operations outside the masks too, so first_fired_at is a position in the whole run and
  // not among the counted operations. Each call that returns from here adds one log entry, which
  // keeps these numbers in step with those of LogText.
  ++ops;
  const bool after_first = first_fired_at != 0;
  if (first.kind != FaultSpec::Kind::kNone && (Counted(first) & Bit(op)) != 0) {
    ++counted_first_;
    if (Hits(first, counted_first_)) {
      const bool initial = first_fired_at == 0;
      if (initial) first_fired_at = ops;
      if (first.kind == FaultSpec::Kind::kKill) {
        // Nothing of the program runs any more, its stop hook included.
        exit_code = kKilled;
        // Does not return, so the caller gets no verdict and runs none of its remaining lines.
        EndRun(kKilled);
      }
      if (first.kind == FaultSpec::Kind::kError) {
        *error = first.error;
        return Verdict::kError;
      }
      // The write that fills the disk still stores half its bytes; with `lasting`, the later ones
      // store none.
      return initial ? Verdict::kShort : Verdict::kFull;
    }
  }
  // An operation hit by the first fault has already returned above and is not counted here. If the
  // first fires at operation 7 and second.at is 1, operation 8 is the earliest that can fail; a
  // lasting first fault on all operations leaves nothing for the second to count.
  if (after_first && second.kind != FaultSpec::Kind::kNone && (Counted(second) & Bit(op)) != 0) {
    ++counted_second_;
    if (Hits(second, counted_second_)) {
      const bool initial = second_fired_at == 0;
      if (initial) second_fired_at = ops;
      if (second.kind == FaultSpec::Kind::kError) {
        *error = second.error;
        return Verdict::kError;
      }
      return initial ? Verdict::kShort : Verdict::kFull;
    }
  }
  return Verdict::kPass;
}

DosError FaultyPlatform::Note(Op op, const std::string& path, DosError result, bool faulted) {
  // Hands the result back so that a method can log and return in one statement.
  log.push_back(OpRecord{op, path, result, faulted});
  return result;
}

std::string FaultyPlatform::LogText() const {
  std::string text;
  uint32_t n = 0;
  for (const OpRecord& r : log) {
    // A failed delete that came fourth reads "4 Delete C:\A.TXT -> 5 (injected)"; operations that
    // work on a handle have no path to show.
    text += std::to_string(++n) + " " + OpName(r.op);
    if (!r.path.empty()) text += " " + r.path;
    text += " -> " + std::to_string(r.result);
    if (r.faulted) text += " (injected)";
    text += "\n";
  }
  return text;
}

// The backend's work arrives as a callable because it must not start before the verdict: a faulted
// create may leave no file behind.
template <typename Call>
DosError FaultyPlatform::Opening(Op op, const Str255& path, FileHandle* handle, Call call) {
  DosError e = 0;
  if (Decide(op, &e) != Verdict::kPass) {
    *handle = platform::kNoHandle;
    return Note(op, Text(path), e, true);
  }
  e = call();
  // Only a successful open enters the set, so a test that finds it non-empty after a run has found
  // handles that were not closed.
  if (e == platform::kOk) open_handles_.insert(*handle);
  return Note(op, Text(path), e, false);
}

DosError FaultyPlatform::Open(const Str255& path, platform::Access access, FileHandle* handle) {
  return Opening(Op::kOpen, path, handle, [&] { return Target()->Open(path, access, handle); });
}

DosError FaultyPlatform::Create(const Str255& path, FileHandle* handle) {
  return Opening(Op::kCreate, path, handle, [&] { return Target()->Create(path, handle); });
}

DosError FaultyPlatform::CreateNew(const Str255& path, FileHandle* handle) {
  return Opening(Op::kCreateNew, path, handle, [&] { return Target()->CreateNew(path, handle); });
}

DosError FaultyPlatform::CreateFresh(const Str255& path, FileHandle* handle) {
  return Opening(Op::kCreate, path, handle, [&] { return Target()->CreateFresh(path, handle); });
}

DosError FaultyPlatform::Read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  DosError e = 0;
  if (Decide(Op::kRead, &e) != Verdict::kPass) {
    *got = 0;
    // A faulted read reports zero bytes and leaves the buffer as it was, and the backend's file
    // position does not move.
    return Note(Op::kRead, "", e, true);
  }
  return Note(Op::kRead, "", Target()->Read(handle, buffer, count, got), false);
}

DosError FaultyPlatform::Write(FileHandle handle, const void* buffer, uint16_t count,
                               uint16_t* written) {
  DosError e = 0;
  switch (Decide(Op::kWrite, &e)) {
    case Verdict::kPass:
      return Note(Op::kWrite, "", Target()->Write(handle, buffer, count, written), false);
    case Verdict::kError:
      *written = 0;
      return Note(Op::kWrite, "", e, true);
    case Verdict::kShort:
      // Part of the bytes fit, and the call itself succeeds.
      return Note(Op::kWrite, "", Target()->Write(handle, buffer, count / 2, written), true);
    case Verdict::kFull:
      break;
  }
  *written = 0;
  // As DOS does on a full disk, the call succeeds with nothing written; the log still marks it as
  // injected.
  return Note(Op::kWrite, "", platform::kOk, true);
}

DosError FaultyPlatform::Seek(FileHandle handle, platform::SeekFrom from, int32_t offset,
                              int32_t* position) {
  DosError e = 0;
  if (Decide(Op::kSeek, &e) != Verdict::kPass) {
    *position = 0;
    return Note(Op::kSeek, "", e, true);
  }
  return Note(Op::kSeek, "", Target()->Seek(handle, from, offset, position), false);
}

DosError FaultyPlatform::Close(FileHandle handle) {
  DosError e = 0;
  // The verdict comes before the real close, so a kill here leaves the handle open and still in
  // the set.
  const bool faulted = Decide(Op::kClose, &e) != Verdict::kPass;
  // A close that fails still gives the handle back, as DOS and POSIX do.
  const DosError real = Target()->Close(handle);
  open_handles_.erase(handle);
  // An injected error hides the real result, though the backend has closed the file by then.
  return Note(Op::kClose, "", faulted ? e : real, faulted);
}

DosError FaultyPlatform::Commit(FileHandle handle) {
  DosError e = 0;
  if (Decide(Op::kCommit, &e) != Verdict::kPass) return Note(Op::kCommit, "", e, true);
  return Note(Op::kCommit, "", Target()->Commit(handle), false);
}

DosError FaultyPlatform::Delete(const Str255& path) {
  DosError e = 0;
  if (Decide(Op::kDelete, &e) != Verdict::kPass) return Note(Op::kDelete, Text(path), e, true);
  return Note(Op::kDelete, Text(path), Target()->Delete(path), false);
}

DosError FaultyPlatform::Replace(const Str255& from, const Str255& to) {
  DosError e = 0;
  // Decided before anything is built: a kill leaves no object behind.
  const bool faulted = Decide(Op::kReplace, &e) != Verdict::kPass;
  const std::string both = Text(from) + " => " + Text(to);
  if (faulted) return Note(Op::kReplace, both, e, true);
  return Note(Op::kReplace, both, Target()->Replace(from, to), false);
}

DosError FaultyPlatform::ReplaceUnsynced(const Str255& from, const Str255& to) {
  DosError e = 0;
  // Decided before `both` is built for the same reason as in Replace, and logged under that name
  // too.
  const bool faulted = Decide(Op::kReplace, &e) != Verdict::kPass;
  const std::string both = Text(from) + " => " + Text(to);
  if (faulted) return Note(Op::kReplace, both, e, true);
  return Note(Op::kReplace, both, Target()->ReplaceUnsynced(from, to), false);
}

DosError FaultyPlatform::GetCurrentDir(Str255* path) {
  DosError e = 0;
  if (Decide(Op::kGetCurrentDir, &e) != Verdict::kPass) {
    path->Clear();
    return Note(Op::kGetCurrentDir, "", e, true);
  }
  // A statement of its own, because Text(*path) below must see the filled path, and the order in
  // which call arguments are evaluated is not fixed.
  e = Target()->GetCurrentDir(path);
  return Note(Op::kGetCurrentDir, Text(*path), e, false);
}

DosError FaultyPlatform::ChangeDir(const Str255& path) {
  DosError e = 0;
  if (Decide(Op::kChangeDir, &e) != Verdict::kPass) {
    return Note(Op::kChangeDir, Text(path), e, true);
  }
  return Note(Op::kChangeDir, Text(path), Target()->ChangeDir(path), false);
}

DosError FaultyPlatform::MakeDir(const Str255& path) {
  DosError e = 0;
  if (Decide(Op::kMakeDir, &e) != Verdict::kPass) return Note(Op::kMakeDir, Text(path), e, true);
  return Note(Op::kMakeDir, Text(path), Target()->MakeDir(path), false);
}

DosError FaultyPlatform::RemoveDir(const Str255& path) {
  DosError e = 0;
  if (Decide(Op::kRemoveDir, &e) != Verdict::kPass)
    return Note(Op::kRemoveDir, Text(path), e, true);
  return Note(Op::kRemoveDir, Text(path), Target()->RemoveDir(path), false);
}

DosError FaultyPlatform::GetAttributes(const Str255& path, uint8_t* attr) {
  DosError e = 0;
  if (Decide(Op::kGetAttributes, &e) != Verdict::kPass) {
    *attr = 0;
    return Note(Op::kGetAttributes, Text(path), e, true);
  }
  return Note(Op::kGetAttributes, Text(path), Target()->GetAttributes(path, attr), false);
}

DosError FaultyPlatform::FindFirst(const Str255& mask, uint8_t attr_mask,
                                   platform::FindEntry* entry) {
  DosError e = 0;
  if (Decide(Op::kFindFirst, &e) != Verdict::kPass) {
    // The entry is left untouched on a fault, so a caller must check the result before it reads
    // the entry.
    return Note(Op::kFindFirst, Text(mask), e, true);
  }
  return Note(Op::kFindFirst, Text(mask), Target()->FindFirst(mask, attr_mask, entry), false);
}

DosError FaultyPlatform::FindNext(platform::FindEntry* entry) {
  DosError e = 0;
  if (Decide(Op::kFindNext, &e) != Verdict::kPass) return Note(Op::kFindNext, "", e, true);
  return Note(Op::kFindNext, "", Target()->FindNext(entry), false);
}

DosError FaultyPlatform::FullPath(const Str255& path, Str255* full) {
  DosError e = 0;
  if (Decide(Op::kFullPath, &e) != Verdict::kPass) {
    full->Clear();
    return Note(Op::kFullPath, Text(path), e, true);
  }
  // The log keeps the path as it was asked for, not the full one that comes back.
  return Note(Op::kFullPath, Text(path), Target()->FullPath(path, full), false);
}

DosError FaultyPlatform::SameFile(const Str255& path, FileHandle handle, bool* same) {
  DosError e = 0;
  if (Decide(Op::kSameFile, &e) != Verdict::kPass) {
    *same = false;
    return Note(Op::kSameFile, Text(path), e, true);
  }
  return Note(Op::kSameFile, Text(path), Target()->SameFile(path, handle, same), false);
}

void FaultyPlatform::Exit(uint8_t code) {
  exit_code = code;
  // Outside a run there is no test to go back to, so the wrapped backend's exit is used. Exit is
  // not an operation a fault can hit: it is neither counted nor logged.
  if (!InRun()) Target()->Exit(code);
  EndRun(code);
}

}  // namespace doubles
