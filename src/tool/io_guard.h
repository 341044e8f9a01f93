// File, name and folder operations with one pending I/O error code: the
// core's only calls to the platform for files. Guarded checks that stop the
// run with the I/O error report, and the stops themselves.
#ifndef MORVANE_TOOL_IO_GUARD_H
#define MORVANE_TOOL_IO_GUARD_H

#include <stdint.h>

#include "platform/platform.h"
#include "util/dos_rules.h"
#include "util/short_string.h"

struct File {
  platform::FileHandle handle;
  bool open;
  const Str255* path;  // the name it was opened or made under
};

// What a failed operation was doing to its file, for the line that tells
// the user in words (io_guard.cpp's kDoing):
constexpr uint8_t kDoOpen = 0;
constexpr uint8_t kDoCreate = 1;
constexpr uint8_t kDoRead = 2;
constexpr uint8_t kDoWrite = 3;
constexpr uint8_t kDoSeek = 4;
constexpr uint8_t kDoClose = 5;
constexpr uint8_t kDoFlush = 6;
constexpr uint8_t kDoList = 7;
constexpr uint8_t kDoLook = 8;
constexpr uint8_t kDoRename = 9;
constexpr uint8_t kDoRemove = 10;

// How far a run got, for that line.
enum class RunMode : uint8_t { kCreate, kExtract, kList };

// The pending I/O error code and the member the run is working on are the
// program's (Program.IoError, Program.IoMember, tool/program.h).

// Collects the pending code and clears it.
uint16_t TakeIoError();
// Which of the program's names a failed call worked on, added to a Doing.
constexpr uint8_t kOfLib = 0x00;
constexpr uint8_t kOfDir = 0x10;
constexpr uint8_t kOfTemp = 0x20;
constexpr uint8_t kOfBackup = 0x30;
constexpr uint8_t kOfNone = 0x40;
// The name the call itself was given (a rename's new name).
constexpr uint8_t kOfPath = 0x50;
// In place of a Doing and a name: a failure that is only the call's answer
// (a folder not there yet, a tidy-up nothing depends on); nothing is left
// pending.
constexpr uint8_t kAnswerOnly = 0xFF;

// Leaves `code` (0: none) pending. The first failure after a clear is the
// cause the I/O error report puts in words: `what` is the Doing and the
// name (kOf..., one of the program's) it was done to.
void Fail(uint16_t code, uint8_t what);
// The same for a failure at a file of no File (a member's name): `doing` is
// a Doing alone, and `path` must stay until the guard that reports it.
void FailAt(const Str255& path, uint16_t code, uint8_t doing);

// Existing files are opened for reading only: the program never writes to
// a file it did not create, and read-only files must stay usable.
void FileOpen(File* f, const Str255& path);
// A file a listing returned (see platform::Platform::OpenListed).
void FileOpenListed(File* f, const Str255& path);
void FileCreate(File* f, const Str255& path);
// A new file only: failure 80 pending when anything stands at the name.
// FileCreateNew holds the file as a temporary of this run (see
// platform::Platform::CreateNew); FileCreateFresh makes a plain file.
void FileCreateNew(File* f, const Str255& path);
void FileCreateFresh(File* f, const Str255& path);
// One read of up to `count` bytes; fewer is no failure.
uint16_t FileRead(File* f, void* buffer, uint16_t count);
// Exactly `count` bytes, or failure 100 / 101 pending; the result is how
// many moved (0 after a failure of the call itself).
uint16_t FileReadExact(File* f, void* buffer, uint16_t count);
uint16_t FileWriteExact(File* f, const void* buffer, uint16_t count);
void FileSeek(File* f, int32_t position);
int32_t FilePos(File* f);
// The file's length; the position stays where it was.
int32_t FileLength(File* f);
void FileCommit(File* f);
void FileClose(File* f);

// The calls on names rather than on an open file. Each leaves its failure
// pending as the calls above do, as `what` (a Doing and a kOf... name, as
// for Fail, or kAnswerOnly); a bool says whether it did what it was asked.

// Moves `from` to `to` (see platform::Platform::Replace); `what` names one
// of the program's names. A move made that failed after (the folder's
// flush) is true, its failure that of flushing `to`.
bool FileRename(const Str255& from, const Str255& to, uint8_t what);
bool FileRenameUnsynced(const Str255& from, const Str255& to, uint8_t what);
// Whether `path` names the file open in `f`, by any of its names.
bool IsOpenAs(const File& f, const Str255& path, uint8_t what);
// The attributes of what stands at `path`; 0 after a failure.
uint8_t AttributesOf(const Str255& path, uint8_t what);
bool FolderCurrent(Str255* path, uint8_t what);
// The first and the next ordinary file `mask` matches (no hidden, system
// or directory entry); `what` names one of the program's names. The
// listing's end is no failure.
bool ListFirst(const Str255& mask, platform::FindEntry* entry, uint8_t what);
bool ListNext(platform::FindEntry* entry, uint8_t what);

// The rest are written in place: most of their calls are kAnswerOnly, or
// their platform call is small, and in place such a call costs no more
// than the platform's call itself.
namespace io_guard_detail {
[[gnu::always_inline]] inline bool Noted(platform::DosError err, uint8_t what, const Str255* path) {
  if (what == kAnswerOnly) return err == platform::kOk;
  if (what < kOfPath) {
    Fail(err, what);
  } else {
    FailAt(*path, err, what & 15);
  }
  return err == platform::kOk;
}
}  // namespace io_guard_detail

[[gnu::always_inline]] inline void FileDelete(const Str255& path, uint8_t what) {
  io_guard_detail::Noted(platform::Sys().Delete(path), what, &path);
}
// DOS's true name of `path` in `full`.
[[gnu::always_inline]] inline bool FullPathOf(const Str255& path, Str255* full, uint8_t what) {
  return io_guard_detail::Noted(platform::Sys().FullPath(path, full), what, &path);
}
[[gnu::always_inline]] inline void FolderMake(const Str255& path, uint8_t what) {
  io_guard_detail::Noted(platform::Sys().MakeDir(path), what, &path);
}
[[gnu::always_inline]] inline void FolderRemove(const Str255& path, uint8_t what) {
  io_guard_detail::Noted(platform::Sys().RemoveDir(path), what, &path);
}
[[gnu::always_inline]] inline bool FolderEnter(const Str255& path, uint8_t what) {
  return io_guard_detail::Noted(platform::Sys().ChangeDir(path), what, &path);
}

// Stops with the I/O error report when an error is pending. Every call site
// passes a number of its own, so that the report tells them apart.
void Guard(uint16_t site);

// Whether `err` only says that what was looked for is not there or not to
// be had (or nothing failed), rather than that the look itself failed (no
// free handle, no memory, a failing disk): only such an answer may become a
// refusal, which tells the user something about the file or folder.
bool AnswersNo(uint16_t err);
// For a look whose no is an answer: stops with the I/O error report when
// the pending failure is more than a plain no; takes and returns a plain no
// (0 for a yes).
uint16_t GuardAnswer(uint16_t site);

// A file that a stop must remove (the library being written, a member's
// file until it is whole); `path` must stay until KeepOnStop. The side
// folder of `folder_length` at its head goes too once empty.
void DiscardOnStop(const Str255& path, uint8_t folder_length = 0);
void KeepOnStop();

// The exit code of a run that did not do what was asked: a refusal, the
// usage screen, a break, damaged members.
constexpr uint8_t kExitNotDone = 255;

// Ends the run, the one way the core does: closes what is open, removes
// what must not outlive a stop, and exits with `code`.
[[noreturn]] void Halt(uint8_t code);
// Refuses the run, the one way the core does: `line` on a row of its own
// (with `name` behind it, as a line shows a name, on the row of the
// progress text, which goes), then kExitNotDone. Nothing pending is
// reported.
[[noreturn]] void Refuse(const char* line);
[[noreturn]] void Refuse(const char* what, const Str255& name);
// A break pressed during the work stops the run here, between two members:
// "^C" at the cursor, as at a prompt, and exit code 255.
void StopOnBreak();

// Makes the program's part of every stop (its files closed, the library
// being written removed) run at any stop; ResetProgram calls it.
void ArmStopHook();

#endif  // MORVANE_TOOL_IO_GUARD_H
