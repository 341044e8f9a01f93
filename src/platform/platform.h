// The seam between the program and the machine: the DOS and BIOS services the
// program relies on, as one small interface. Every call the core makes to the
// outside world goes through here, so a backend can be the host (posix), a
// test double, a fault-injecting wrapper, or real DOS.
#ifndef MORVANE_PLATFORM_PLATFORM_H
#define MORVANE_PLATFORM_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "util/short_string.h"

namespace platform {

// DOS error numbers; 0 is success.
using DosError = uint16_t;
constexpr DosError kOk = 0;
constexpr DosError kInvalidFunction = 1;
constexpr DosError kFileNotFound = 2;
constexpr DosError kPathNotFound = 3;
constexpr DosError kTooManyOpenFiles = 4;
constexpr DosError kAccessDenied = 5;
constexpr DosError kInvalidHandle = 6;
constexpr DosError kInsufficientMemory = 8;
constexpr DosError kInvalidDrive = 15;
constexpr DosError kNotSameDevice = 17;
constexpr DosError kNoMoreFiles = 18;
constexpr DosError kWriteProtect = 19;
constexpr DosError kGeneralFailure = 31;
constexpr DosError kSharingViolation = 32;
constexpr DosError kDiskFull = 39;  // a host call that found no room (not a write's count)
constexpr DosError kFileExists = 80;
// Added to the failure of a Replace that moved the file and then failed in
// what follows the move (the look that `to` leads to it, the flush of the
// folder): the file is in its new place all the same.
constexpr DosError kAfterMove = 0x8000;

using FileHandle = int16_t;
constexpr FileHandle kNoHandle = -1;

// DOS attribute bits.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

enum class Access : uint8_t { kRead, kReadWrite };
enum class SeekFrom : uint8_t { kStart, kCurrent, kEnd };

// One directory entry as find first/next reports it. The name is the host's
// whole name in DOS characters and upper case, however long; deciding
// whether it fits a DOS 8.3 name is the caller's business. A host name with
// no DOS form shows the bytes that have none as <XX>, which no DOS name holds.
struct FindEntry {
  Str255 name;
  uint32_t size;
  uint8_t attr;
};

// The text window of the platform's text services, 0-based screen cells.
struct TextWindow {
  uint8_t left;
  uint8_t top;
  uint8_t right;
  uint8_t bottom;
};

enum class KeyStatus : uint8_t {
  kKey,         // a key code was read
  kBreak,       // the break key was pressed (or noted earlier)
  kEndOfInput,  // the keys come from a stream that has ended
};

class Platform {
 public:
  // --- Files, in byte units.
  virtual DosError Open(const Str255& path, Access access, FileHandle* handle) = 0;
  // Opens for reading a file that FindFirst or FindNext listed: a listing
  // never holds a device, so a backend need not ask whether it opened one.
  virtual DosError OpenListed(const Str255& path, FileHandle* handle) {
    return Open(path, Access::kRead, handle);
  }
  // Creates the file, or truncates it when it exists. Fails with
  // kSharingViolation when the name leads to a file this run has open for
  // reading, by any of its names: such a file is never truncated or
  // replaced while it is read (on DOS the full paths are compared); where
  // other programs run at once, likewise for a file another run holds (see
  // CreateNew), judged on the file opened, and the file made is held by
  // this run until it is closed. A host with links never writes through
  // one: a symbolic link at the name, or a file that has other names too,
  // is replaced by a new file (the link goes, nothing it led to changes); a
  // directory or system entry there is refused without being opened.
  virtual DosError Create(const Str255& path, FileHandle* handle) = 0;
  // Creates a new file and fails with kFileExists when anything stands at
  // the name (DOS function 5Bh); never through a link. Where other programs
  // run at once, the file stays this run's own until this run replaces or
  // deletes it, or ends: another program's Delete of it fails with
  // kSharingViolation, and a host that ends the run on a signal removes it.
  virtual DosError CreateNew(const Str255& path, FileHandle* handle) = 0;
  // Creates a new file as CreateNew does (kFileExists when anything stands
  // at the name, never through a link), but not held: once closed it is a
  // file like any other, which an ending signal leaves alone.
  virtual DosError CreateFresh(const Str255& path, FileHandle* handle) = 0;
  virtual DosError Read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got) = 0;
  // Reports its own failure: a full disk as a short count, anything else as
  // an error, never at a later call. The program tells each failure at the
  // step that met it.
  virtual DosError Write(FileHandle handle, const void* buffer, uint16_t count,
                         uint16_t* written) = 0;
  virtual DosError Seek(FileHandle handle, SeekFrom from, int32_t offset, int32_t* position) = 0;
  virtual DosError Close(FileHandle handle) = 0;
  // Forces the file's data to the disk.
  virtual DosError Commit(FileHandle handle) = 0;
  // Removes a file; a symbolic link is removed itself, whatever it leads to.
  // Fails with kSharingViolation while another program holds the file (see
  // CreateNew), and with kAccessDenied where a file this run made by
  // CreateNew has been replaced at its name by another.
  virtual DosError Delete(const Str255& path) = 0;
  // Gives `from` the name `to`, in the same folder or another of the same
  // drive. Where
  // ReplaceOverwrites(), an existing `to` is replaced in one step and the
  // change is made durable; elsewhere (DOS) an existing `to` makes it fail.
  // A file made by CreateNew is no longer held once it has taken `to`'s
  // place. A host with links never moves a symbolic link, and moves a file
  // made by CreateNew only while `from` still leads to it, and then checks
  // that `to` does; each refusal is kAccessDenied (a link moved in by then
  // is taken out again).
  virtual DosError Replace(const Str255& from, const Str255& to) = 0;
  virtual bool ReplaceOverwrites() = 0;
  // As Replace, without waiting for the change to reach the disk; and a
  // `to` that another run holds (see CreateNew) is refused with
  // kSharingViolation.
  virtual DosError ReplaceUnsynced(const Str255& from, const Str255& to) = 0;

  // --- Directories.
  // Current directory of the current drive, in full form: C:\ or C:\WORK.
  // Fails where it is gone (a host whose working directory was removed);
  // relative names then name nothing, and FullPath of one fails with
  // kFileNotFound.
  virtual DosError GetCurrentDir(Str255* path) = 0;
  // A leading drive letter makes that drive current, even when the change of
  // directory then fails.
  virtual DosError ChangeDir(const Str255& path) = 0;
  // Never makes a name no DOS file can have (a wildcard, a control code,
  // |<>" or a device's name), whatever the host would allow.
  virtual DosError MakeDir(const Str255& path) = 0;
  // Removes an empty directory; fails, removing nothing, where it holds
  // anything or is no directory (a link is never followed).
  virtual DosError RemoveDir(const Str255& path) = 0;
  // `attr` is 0 after a failure.
  virtual DosError GetAttributes(const Str255& path, uint8_t* attr) = 0;
  // One search at a time, as with a DOS disk transfer area.
  virtual DosError FindFirst(const Str255& mask, uint8_t attr_mask, FindEntry* entry) = 0;
  virtual DosError FindNext(FindEntry* entry) = 0;
  // Drive letter, colon and the path from the root, in upper case: the true
  // name (DOS function 60h), so a host with links gives the path of the
  // file a link leads to.
  virtual DosError FullPath(const Str255& path, Str255* full) = 0;
  // Whether `path` names the file open as `handle`, by any of its names: on
  // DOS the two full paths are compared; a host with links compares the
  // files themselves, so a link or a second name of the file counts. A
  // path that names nothing is not the file.
  virtual DosError SameFile(const Str255& path, FileHandle handle, bool* same) = 0;
  // True where a file has one name only (DOS: no links), so that two full
  // paths name one file exactly when they are the same text; SameFile then
  // tells nothing that comparing FullPath's answers does not.
  virtual bool OneNamePerFile() { return false; }
  // True where "/" separates path components as "\" does (the host is not DOS).
  virtual bool SlashSeparates() = 0;
  // True where the host's own requests, such as a lone --help or --version,
  // come before the DOS command line (the host is not DOS).
  virtual bool HostOptions() = 0;
  // True where the screen goes to a file or a pipe as text, so that no row
  // the run writes is ever lost to the screen's height.
  virtual bool ScreenIsText() { return false; }

  // --- Process.
  virtual uint8_t ArgCount() = 0;
  // Argument 0 is the program's own path, empty when it cannot be had.
  // False when the argument cannot be held whole as DOS text (a host
  // argument longer than 255 characters, or one with a character DOS lacks):
  // `text` then holds only what fit, which names something else and must not
  // be used.
  virtual bool Arg(uint8_t index, Str255* text) = 0;
  // The one heap block of the run; null when it cannot be had.
  virtual void* Allocate(uint16_t size) = 0;
  virtual void Free(void* block) = 0;
  // The standard output (the bell, the I/O error report).
  virtual void StdOut(const char* text, uint16_t count) = 0;
  [[noreturn]] virtual void Exit(uint8_t code) = 0;

  // --- Text video.
  // The video mode byte of the BIOS data area (0040:0049).
  virtual uint8_t BiosModeByte() = 0;
  virtual uint8_t GetVideoMode() = 0;
  virtual void SelectDisplayPage(uint8_t page) = 0;
  virtual void SetCursor(uint8_t page, uint8_t col, uint8_t row) = 0;
  // Hardware cursor of the displayed page, 0-based screen cells.
  virtual void GetCursor(uint8_t* col, uint8_t* row) = 0;
  // Sets a text mode; clears the display, homes the cursor, 25 rows, and the
  // text window becomes the whole screen.
  virtual void SetTextMode(uint8_t mode) = 0;
  virtual TextWindow GetTextWindow() = 0;
  // Cells of the text buffer at `segment`, addressed by byte offset.
  virtual void StoreCell(uint16_t segment, uint16_t offset, uint16_t cell) = 0;
  virtual uint16_t LoadCell(uint16_t segment, uint16_t offset) = 0;
  // `count` cells from `offset` up, the characters `chars` on `attr`: a
  // run of text on one row, as one call.
  virtual void StoreCells(uint16_t segment, uint16_t offset, uint8_t attr, const uint8_t* chars,
                          uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
      StoreCell(segment, static_cast<uint16_t>(offset + i * 2),
                static_cast<uint16_t>(attr << 8 | chars[i]));
    }
  }
  virtual void FillCells(uint16_t segment, uint16_t offset, uint16_t count, uint16_t cell) = 0;
  // Copies `count` cells from `from` to `to` (ascending, as a scroll needs).
  virtual void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) = 0;

  // --- Keyboard.
  // Waits for a keystroke. Extended keys give 0 and hold their scan code for
  // the next call.
  virtual KeyStatus GetKey(uint8_t* code) = 0;
  virtual bool KeyWaiting() = 0;
  // Whether the break key was pressed since the last key read or the last
  // look, taking it: a run that reads no key polls this between two pieces
  // of work. Other keys typed meanwhile stay where they are.
  virtual bool BreakPending() = 0;
  // BIOS teletype output at the hardware cursor (the break echo).
  virtual void Teletype(const char* text, uint16_t count) = 0;

 protected:
  ~Platform() = default;
};

// The backend of this run, set once by the program's entry.
extern Platform* g_platform;  // NOLINT(bugprone-dynamic-static-initializers): a declaration only

// A program built with one backend only defines Sys() in that backend's
// header instead, which every source of it includes first.
#ifndef MORVANE_ONE_BACKEND
inline Platform& Sys() { return *g_platform; }
#endif

// What the program does before any stop (close its files, drop a library it
// is writing). Set by the program; the console, which stops on a break, knows
// nothing of files.
using StopHook = void (*)();
void SetStopHook(StopHook hook);
// Ends the run: the stop hook, then the backend's exit with `code`.
[[noreturn]] void Stop(uint8_t code);

}  // namespace platform

#endif  // MORVANE_PLATFORM_PLATFORM_H
