#include "tool/io_guard.h"

#include "tool/program.h"
#include "tool/progress.h"

using platform::Sys;

namespace {

void SetError(uint16_t code) {
  if (code != 0) Program.IoError = code;
}

void Track(File* f) {
  for (File*& slot : Program.OpenFiles) {
    if (slot == nullptr || slot == f) {
      slot = f;
      return;
    }
  }
}

void Untrack(File* f) {
  for (File*& slot : Program.OpenFiles) {
    if (slot == f) slot = nullptr;
  }
}

void Opened(File* f, platform::DosError err, platform::FileHandle h) {
  if (err != platform::kOk) {
    f->open = false;
    f->handle = platform::kNoHandle;
    SetError(err);
    return;
  }
  f->handle = h;
  f->open = true;
  Track(f);
}

char HexDigit(uint16_t v) { return "0123456789ABCDEF"[v & 15]; }

void AppendHex4(Str255* s, uint16_t v) {
  for (int shift = 12; shift >= 0; shift -= 4)
    s->Append(HexDigit(static_cast<uint16_t>(v >> shift)));
}

}  // namespace

uint16_t TakeIoError() {
  const uint16_t code = Program.IoError;
  Program.IoError = 0;
  return code;
}

void FileOpen(File* f, const Str255& path) {
  platform::FileHandle h = platform::kNoHandle;
  const platform::DosError err = Sys().Open(path, platform::Access::kRead, &h);
  Opened(f, err, h);
}

void FileOpenListed(File* f, const Str255& path) {
  platform::FileHandle h = platform::kNoHandle;
  const platform::DosError err = Sys().OpenListed(path, &h);
  Opened(f, err, h);
}

void FileCreate(File* f, const Str255& path) {
  platform::FileHandle h = platform::kNoHandle;
  const platform::DosError err = Sys().Create(path, &h);
  Opened(f, err, h);
}

void FileCreateNew(File* f, const Str255& path) {
  platform::FileHandle h = platform::kNoHandle;
  const platform::DosError err = Sys().CreateNew(path, &h);
  Opened(f, err, h);
}

void FileCreateFresh(File* f, const Str255& path) {
  platform::FileHandle h = platform::kNoHandle;
  const platform::DosError err = Sys().CreateFresh(path, &h);
  Opened(f, err, h);
}

uint16_t FileRead(File* f, void* buffer, uint16_t count) {
  if (!f->open) {
    SetError(kErrFileNotOpen);
    return 0;
  }
  uint16_t got = 0;
  SetError(Sys().Read(f->handle, buffer, count, &got));
  return got;
}

uint16_t FileReadExact(File* f, void* buffer, uint16_t count) {
  if (!f->open) {
    SetError(kErrFileNotOpen);
    return 0;
  }
  uint16_t got = 0;
  const platform::DosError err = Sys().Read(f->handle, buffer, count, &got);
  if (err != platform::kOk) {
    SetError(err);
    return 0;
  }
  if (got != count) SetError(kErrShortRead);
  return got;
}

uint16_t FileWriteExact(File* f, const void* buffer, uint16_t count) {
  if (!f->open) {
    SetError(kErrFileNotOpen);
    return 0;
  }
  uint16_t written = 0;
  const platform::DosError err = Sys().Write(f->handle, buffer, count, &written);
  if (err != platform::kOk) {
    SetError(err);
    return 0;
  }
  if (written != count) SetError(kErrShortWrite);
  return written;
}

void FileSeek(File* f, int32_t position) {
  if (!f->open) {
    SetError(kErrFileNotOpen);
    return;
  }
  int32_t now = 0;
  SetError(Sys().Seek(f->handle, platform::SeekFrom::kStart, position, &now));
}

int32_t FilePos(File* f) {
  if (!f->open) {
    SetError(kErrFileNotOpen);
    return 0;
  }
  int32_t now = 0;
  SetError(Sys().Seek(f->handle, platform::SeekFrom::kCurrent, 0, &now));
  return now;
}

int32_t FileLength(File* f) {
  const int32_t here = FilePos(f);
  if (!f->open) return 0;
  int32_t end = 0;
  SetError(Sys().Seek(f->handle, platform::SeekFrom::kEnd, 0, &end));
  int32_t back = 0;
  SetError(Sys().Seek(f->handle, platform::SeekFrom::kStart, here, &back));
  return end;
}

void FileCommit(File* f) {
  if (!f->open) {
    SetError(kErrFileNotOpen);
    return;
  }
  SetError(Sys().Commit(f->handle));
}

void FileClose(File* f) {
  if (!f->open) {
    SetError(kErrFileNotOpen);
    return;
  }
  // The handle is gone whatever the close reports.
  const platform::DosError err = Sys().Close(f->handle);
  f->open = false;
  f->handle = platform::kNoHandle;
  Untrack(f);
  SetError(err);
}

void Guard(uint16_t site) {
  if (Program.IoError == 0) return;
  const uint16_t code = Program.IoError;
  Str255 line;
  line.Assign("Runtime error ");
  line.Append(static_cast<char>('0' + code / 100 % 10));
  line.Append(static_cast<char>('0' + code / 10 % 10));
  line.Append(static_cast<char>('0' + code % 10));
  line.Append(" at ");
  AppendHex4(&line, site);
  line.Append(':');
  AppendHex4(&line, Program.IoMember);
  line.Append(".\r\n");
  // Written where the hardware cursor stands, over what a progress text
  // left on its row; it stands alone instead.
  StartOwnRow();
  Sys().StdOut(line.Chars(), line.Length());
  Halt(static_cast<uint8_t>(code));
}

bool AnswersNo(uint16_t err) {
  return err == platform::kOk || err == platform::kFileNotFound || err == platform::kPathNotFound ||
         err == platform::kAccessDenied || err == platform::kInvalidDrive ||
         err == platform::kNoMoreFiles;
}

void GuardLookup(uint16_t err, uint16_t site) {
  if (AnswersNo(err)) return;
  Program.IoError = err;
  Guard(site);
}

void DiscardOnStop(const Str255& path) {
  Program.DiscardPath = &path;
  Program.DiscardPending = true;
}

void KeepOnStop() { Program.DiscardPending = false; }

namespace {

// The program's part of every stop, whoever stops the run (a guard, a
// refusal, the line editor's break).
void ReleaseOnStop() {
  for (File*& slot : Program.OpenFiles) {
    if (slot != nullptr) {
      if (slot->open) Sys().Close(slot->handle);
      slot->open = false;
      slot->handle = platform::kNoHandle;
      slot = nullptr;
    }
  }
  if (Program.DiscardPending) {
    Program.DiscardPending = false;
    Sys().Delete(*Program.DiscardPath);
  }
}

}  // namespace

void Halt(uint8_t code) { platform::Stop(code); }

void Abort() { Halt(255); }

void StopOnBreak() {
  if (!Sys().BreakPending()) return;
  // Echoed by the BIOS at the hardware cursor, as the line editor does, on
  // a row of its own below the member in hand.
  StartOwnRow();
  Sys().Teletype("^C\r\n", 4);
  Abort();
}

void ArmStopHook() { platform::SetStopHook(&ReleaseOnStop); }
