#include "tool/io_guard.h"

#include "console/video_console.h"
#include "tool/member_names.h"
#include "tool/program.h"
#include "tool/progress.h"
#include "util/strings.h"

using platform::Sys;

namespace {

// A failure as one value: the code (every code the builds give fits a
// byte) in the low byte, the Doing in the high one.
constexpr uint16_t As(uint8_t doing) { return static_cast<uint16_t>(doing << 8); }

// The first failure after a clear is the one the report puts in words.
void Record(uint16_t failure, const Str255* path) {
  const uint8_t code = failure & 0xFF;
  if (code == 0) return;
  if (Program.IoError == 0) {
    Program.IoCause = code;
    Program.IoDoing = static_cast<uint8_t>(failure >> 8);
    Program.IoPath = path;
  }
  Program.IoError = code;
}

void SetError(File* f, uint16_t failure) { Record(failure, f->path); }

// The table keeps the pointer itself, so a File must stay in place until it is closed.
void Track(File* f) {
  for (File*& slot : Program.OpenFiles) {
    if (slot == nullptr || slot == f) {
      slot = f;
      return;
    }
  }
}

void Untrack(File* f) {
  // Goes on after a match: Track takes a free slot that lies ahead of one already holding f, so f
  // can stand in two.
  for (File*& slot : Program.OpenFiles) {
    if (slot == f) slot = nullptr;
  }
}

// `f->handle` holds what the call gave back.
void Opened(File* f, uint16_t failure) {
  if ((failure & 0xFF) != 0) {
    f->open = false;
    f->handle = platform::kNoHandle;
    SetError(f, failure);
    return;
  }
  f->open = true;
  Track(f);
}

// Tables of texts by a key, each one text: a key byte, its words, a NUL; a
// zero byte ends the table.

// "Cannot ", the verb of each Doing (keyed one up), then the file.
const char kDoing[] =
    "\001open\0"
    "\002create\0"
    "\003read\0"
    "\004write\0"
    "\005seek in\0"
    "\006close\0"
    "\007flush\0"
    "\010list\0"
    "\011look at\0"
    "\012rename\0"
    "\013remove\0";

// What each code the builds can meet means. The manual's EXIT STATUS has
// the same table, and a test holds the two together.
const char kCauses[] =
    "\002file not found\0"
    "\003path not found\0"
    "\004too many open files\0"
    "\005access denied\0"
    "\010out of memory\0"
    "\017no such drive\0"
    "\023write-protected\0"
    "\025drive not ready\0"
    "\027CRC error\0"
    "\031seek error\0"
    "\033sector not found\0"
    "\035write fault\0"
    "\036read fault\0"
    "\037general failure\0"
    "\040in use by another program\0"
    "\041locked by another program\0"
    "\047disk full\0"
    "\120file exists\0"
    "\123disk failed\0"
    "\144file ends early\0"
    "\145disk full\0"
    "\147file not open\0"
    "\313no memory for the copy buffer\0";

const char* TextOf(const char* table, uint16_t key) {
  const char* p = table;
  while (*p != 0) {
    const bool match = static_cast<uint8_t>(*p) == key;
    ++p;
    if (match) return p;
    while (*p++ != 0) {
    }
  }
  return "failed";
}

void Out(const char* text) {
  uint16_t n = 0;
  while (text[n] != 0) ++n;
  Sys().StdOut(text, n);
}

void OutHex4(uint16_t v) {
  char text[4];
  for (uint8_t i = 0; i < 4; ++i) text[i] = HexDigit(static_cast<uint16_t>(v >> (12 - 4 * i)));
  Sys().StdOut(text, 4);
}

void OutNumber(uint16_t v) {
  char text[kIntDigits];
  Sys().StdOut(text, FormatInt(v, text));
}

// The line after the report: the file and what went wrong in words, then
// how far the run got.
void WriteCause() {
  const ProgramState& p = Program;
  const char* why = TextOf(kCauses, p.IoCause);
  if (p.IoPath != nullptr) {
    Out("Cannot ");
    Out(TextOf(kDoing, p.IoDoing + 1));
    Out(" ");
    Sys().StdOut(p.IoPath->Chars(), p.IoPath->Length());
    Out(": ");
    // DOS drives answer a create at a folder's name with one code or
    // another; the folder is the cause either way.
    if (p.IoDoing == kDoCreate &&
        (AttributesOf(*p.IoPath, kAnswerOnly) & platform::kAttrDirectory) != 0) {
      why = "a folder has that name";
    }
  }
  Out(why);
  const char* how = " (nothing was written)\r\n";
  if (p.Mode == RunMode::kExtract) {
    how = " (no member extracted)\r\n";
    if (p.Done != 0) {
      Out(" (");
      OutNumber(p.Done);
      Out(" of ");
      OutNumber(p.Members);
      how = " members extracted)\r\n";
    }
  } else if (p.Mode == RunMode::kCreate) {
    // Put in place, the new library stays whatever fails after.
    if (p.DiscardPath != nullptr && !p.DiscardPending) {
      how = " (the new library is in place)\r\n";
    } else if (p.OldExists) {
      how = " (the old library is kept)\r\n";
    }
  }
  Out(how);
}

// The program's names, by their kOf... (the high nibble of a `what`).
const Str255* const kNamed[] = {&Program.LibName, &Program.DirName, &Program.TempName,
                                &Program.BackupName, nullptr};

}  // namespace

void Fail(uint16_t code, uint8_t what) { Record(code | As(what & 15), kNamed[what >> 4]); }

void FailAt(const Str255& path, uint16_t code, uint8_t doing) { Record(code | As(doing), &path); }

uint16_t TakeIoError() {
  const uint16_t code = Program.IoError;
  Program.IoError = 0;
  return code;
}

void FileOpen(File* f, const Str255& path) {
  f->path = &path;
  Opened(f, Sys().Open(path, platform::Access::kRead, &f->handle) | As(kDoOpen));
}

void FileOpenListed(File* f, const Str255& path) {
  f->path = &path;
  Opened(f, Sys().OpenListed(path, &f->handle) | As(kDoOpen));
}

void FileCreate(File* f, const Str255& path) {
  f->path = &path;
  Opened(f, Sys().Create(path, &f->handle) | As(kDoCreate));
}

void FileCreateNew(File* f, const Str255& path) {
  f->path = &path;
  Opened(f, Sys().CreateNew(path, &f->handle) | As(kDoCreate));
}

void FileCreateFresh(File* f, const Str255& path) {
  f->path = &path;
  Opened(f, Sys().CreateFresh(path, &f->handle) | As(kDoCreate));
}

uint16_t FileRead(File* f, void* buffer, uint16_t count) {
  if (!f->open) {
    SetError(f, kErrFileNotOpen | As(kDoRead));
    return 0;
  }
  uint16_t got = 0;
  const platform::DosError err = Sys().Read(f->handle, buffer, count, &got);
  // Each member is read this way; a success has nothing to note.
  if (err != platform::kOk) SetError(f, err | As(kDoRead));
  return got;
}

uint16_t FileReadExact(File* f, void* buffer, uint16_t count) {
  if (!f->open) {
    SetError(f, kErrFileNotOpen | As(kDoRead));
    return 0;
  }
  uint16_t got = 0;
  const platform::DosError err = Sys().Read(f->handle, buffer, count, &got);
  if (err != platform::kOk) {
    SetError(f, err | As(kDoRead));
    return 0;
  }
  if (got != count) SetError(f, kErrShortRead | As(kDoRead));
  return got;
}

uint16_t FileWriteExact(File* f, const void* buffer, uint16_t count) {
  if (!f->open) {
    SetError(f, kErrFileNotOpen | As(kDoWrite));
    return 0;
  }
  uint16_t written = 0;
  const platform::DosError err = Sys().Write(f->handle, buffer, count, &written);
  if (err != platform::kOk) {
    SetError(f, err | As(kDoWrite));
    return 0;
  }
  if (written != count) SetError(f, kErrShortWrite | As(kDoWrite));
  return written;
}

void FileSeek(File* f, int32_t position) {
  if (!f->open) {
    SetError(f, kErrFileNotOpen | As(kDoSeek));
    return;
  }
  int32_t now = 0;
  SetError(f, Sys().Seek(f->handle, platform::SeekFrom::kStart, position, &now) | As(kDoSeek));
}

int32_t FilePos(File* f) {
  if (!f->open) {
    SetError(f, kErrFileNotOpen | As(kDoSeek));
    return 0;
  }
  int32_t now = 0;
  SetError(f, Sys().Seek(f->handle, platform::SeekFrom::kCurrent, 0, &now) | As(kDoSeek));
  return now;
}

int32_t FileLength(File* f) {
  const int32_t here = FilePos(f);
  if (!f->open) return 0;
  int32_t end = 0;
  SetError(f, Sys().Seek(f->handle, platform::SeekFrom::kEnd, 0, &end) | As(kDoSeek));
  int32_t back = 0;
  SetError(f, Sys().Seek(f->handle, platform::SeekFrom::kStart, here, &back) | As(kDoSeek));
  return end;
}

void FileCommit(File* f) {
  if (!f->open) {
    SetError(f, kErrFileNotOpen | As(kDoFlush));
    return;
  }
  SetError(f, Sys().Commit(f->handle) | As(kDoFlush));
}

void FileClose(File* f) {
  if (!f->open) {
    SetError(f, kErrFileNotOpen | As(kDoClose));
    return;
  }
  // The handle is gone whatever the close reports.
  const platform::DosError err = Sys().Close(f->handle);
  f->open = false;
  f->handle = platform::kNoHandle;
  Untrack(f);
  if (err != platform::kOk) SetError(f, err | As(kDoClose));
}

bool FileRename(const Str255& from, const Str255& to, uint8_t what) {
  const platform::DosError err = Sys().Replace(from, to);
  const bool moved = err == platform::kOk || (err & platform::kAfterMove) != 0;
  if (what == kAnswerOnly) return moved;
  if (moved) {
    // Made, the move stands: what failed after it is the new name's flush.
    FailAt(to, static_cast<uint8_t>(err), kDoFlush);
  } else {
    Fail(err, what);
  }
  return moved;
}

bool FileRenameUnsynced(const Str255& from, const Str255& to, uint8_t what) {
  return io_guard_detail::Noted(Sys().ReplaceUnsynced(from, to), what, &to);
}

bool IsOpenAs(const File& f, const Str255& path, uint8_t what) {
  bool same = false;
  io_guard_detail::Noted(Sys().SameFile(path, f.handle, &same), what, &path);
  return same;
}

uint8_t AttributesOf(const Str255& path, uint8_t what) {
  // Every backend gives 0 after a failure.
  uint8_t attr = 0;
  io_guard_detail::Noted(Sys().GetAttributes(path, &attr), what, &path);
  return attr;
}

bool FolderCurrent(Str255* path, uint8_t what) {
  return io_guard_detail::Noted(Sys().GetCurrentDir(path), what, path);
}

namespace {

// The listing's end is its answer, no failure.
bool Listed(platform::DosError err, uint8_t what) {
  // Every listed file comes this way: its answer first.
  if (err == platform::kOk) return true;
  if (err == platform::kNoMoreFiles) return false;
  Fail(err, what);
  return err == platform::kOk;
}

}  // namespace

bool ListFirst(const Str255& mask, platform::FindEntry* entry, uint8_t what) {
  return Listed(Sys().FindFirst(mask, 0, entry), what);
}

bool ListNext(platform::FindEntry* entry, uint8_t what) {
  return Listed(Sys().FindNext(entry), what);
}

void Guard(uint16_t site) {
  if (Program.IoError == 0) return;
  const uint16_t code = Program.IoError;
  // Written where the hardware cursor stands, over what a progress text
  // left on its row; it stands alone instead.
  StartOwnRow();
  Out("Runtime error ");
  const char digits[] = {static_cast<char>('0' + code / 100 % 10),
                         static_cast<char>('0' + code / 10 % 10),
                         static_cast<char>('0' + code % 10)};
  Sys().StdOut(digits, 3);
  Out(" at ");
  OutHex4(site);
  Out(":");
  OutHex4(Program.IoMember);
  Out(".\r\n");
  WriteCause();
  Halt(static_cast<uint8_t>(code));
}

// For a lookup these codes mean that the thing is not there or not to be had, which the caller
// handles; other codes are real failures.
bool AnswersNo(uint16_t err) {
  return err == platform::kOk || err == platform::kFileNotFound || err == platform::kPathNotFound ||
         err == platform::kAccessDenied || err == platform::kInvalidDrive ||
         err == platform::kNoMoreFiles;
}

uint16_t GuardAnswer(uint16_t site) {
  if (!AnswersNo(Program.IoError)) Guard(site);
  return TakeIoError();
}

void DiscardOnStop(const Str255& path, uint8_t folder_length) {
  Program.DiscardPath = &path;
  Program.DiscardFolder = folder_length;
  Program.DiscardPending = true;
}

// To be called once the file is to survive; the path stays stored, but the flag alone decides.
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
    FileDelete(*Program.DiscardPath, kAnswerOnly);
    // The side folder it lay in goes with it, once nothing else is there.
    if (Program.DiscardFolder != 0) {
      Str255 folder = *Program.DiscardPath;
      folder.SetLength(Program.DiscardFolder);
      FolderRemove(folder, kAnswerOnly);
    }
  }
}

}  // namespace

void Halt(uint8_t code) { platform::Stop(code); }

void Refuse(const char* line) {
  TakeIoError();
  WriteLine(line);
  Halt(kExitNotDone);
}

void Refuse(const char* what, const Str255& name) {
  ClearProgressLine();
  // A host name may hold any byte; the line must still be one line.
  WriteNamed(what, ShownName(name));
  Halt(kExitNotDone);
}

void StopOnBreak() {
  if (!Sys().BreakPending()) return;
  // Echoed by the BIOS at the hardware cursor, as the line editor does, on
  // a row of its own below the member in hand.
  StartOwnRow();
  Sys().Teletype("^C\r\n", 4);
  Halt(kExitNotDone);
}

void ArmStopHook() { platform::SetStopHook(&ReleaseOnStop); }
