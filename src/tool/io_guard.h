// File operations with one pending I/O error code, guarded checks that stop
// the run with the I/O error report, and the stops themselves.
#ifndef MORVANE_TOOL_IO_GUARD_H
#define MORVANE_TOOL_IO_GUARD_H

#include <stdint.h>

#include "platform/platform.h"
#include "util/dos_rules.h"
#include "util/short_string.h"

struct File {
  platform::FileHandle handle;
  bool open;
};

// The pending I/O error code and the member the run is working on are the
// program's (Program.IoError, Program.IoMember, tool/program.h).

// Collects the pending code and clears it.
uint16_t TakeIoError();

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

// Stops with the I/O error report when an error is pending. Every call site
// passes a number of its own, so that the report tells them apart.
void Guard(uint16_t site);

// Whether `err` only says that what was looked for is not there or not to
// be had (or nothing failed), rather than that the look itself failed (no
// free handle, no memory, a failing disk): only such an answer may become a
// refusal, which tells the user something about the file or folder.
bool AnswersNo(uint16_t err);
// Stops with the I/O error report when the look failed; passes a plain no.
void GuardLookup(uint16_t err, uint16_t site);

// A file that a stop must remove (the library being written); `path` must
// stay until KeepOnStop.
void DiscardOnStop(const Str255& path);
void KeepOnStop();

// Ends the run: closes what is open, removes what must not outlive a stop,
// and exits with `code`.
[[noreturn]] void Halt(uint8_t code);
// Exit code 255, after a refusal message.
[[noreturn]] void Abort();
// A break pressed during the work stops the run here, between two members:
// "^C" at the cursor, as at a prompt, and exit code 255.
void StopOnBreak();

// Makes the program's part of every stop (its files closed, the library
// being written removed) run at any stop; ResetProgram calls it.
void ArmStopHook();

#endif  // MORVANE_TOOL_IO_GUARD_H
