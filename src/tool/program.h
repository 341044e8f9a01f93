// The program's state: one record for the whole run, made clean in one
// place (ResetProgram, at the start of every run). The library's header,
// index and copy buffer are the library's record (library_format.h), the
// screen's the console's (console/video_console.h).
#ifndef MORVANE_TOOL_PROGRAM_H
#define MORVANE_TOOL_PROGRAM_H

#include <stdint.h>

#include "tool/io_guard.h"
#include "tool/library_format.h"
#include "util/short_string.h"

struct ProgramState {
  // --- The arguments and the library file (the driver's).
  Str255 LibName;  // upper case, in full form once the arguments are taken
  Str255 DirName;  // upper case; one backslash at the end after the checks
  File LibFile;
  bool ShowUsage;
  // The library names a drive that does not exist: it keeps its name as
  // typed, and each mode refuses it at its own step, after the directory's
  // checks.
  bool LibDriveMissing;
  // What stands at LibName reads as a header but is no whole library:
  // creation must not replace it.
  bool NoLibrary;

  // --- Guarded operations (io_guard.cpp).
  // The pending I/O error code: a failure sets it, a later failure
  // overwrites it, a success leaves it alone.
  uint16_t IoError;
  // Which member the run is working on (0 outside the member loops); shown
  // in the I/O error report beside the failing call site.
  uint16_t IoMember;
  // The failure the pending code began with, in words after the report:
  // its code, what it was doing (Doing) and to which file (null: none).
  // The file's name is the caller's, alive until the guard that reports it:
  // a failure is always recorded anew once the pending code was clear.
  uint8_t IoCause;
  uint8_t IoDoing;
  const Str255* IoPath;
  // How far the run got: its mode, the members extracted whole of those
  // taken, and whether a library stood at LibName before creation began.
  RunMode Mode;
  uint8_t Done;
  uint8_t Members;  // how many members extraction takes
  bool OldExists;
  // Files that are open right now, so that a stop can close them.
  File* OpenFiles[4];
  // A file that a stop must remove (the library being written, a member's
  // file until it is whole): the name itself, which stays in place until
  // KeepOnStop.
  const Str255* DiscardPath;
  // The length of the side folder's path at the head of DiscardPath, which
  // goes too once empty; 0 for none.
  uint8_t DiscardFolder;
  bool DiscardPending;

  // --- Creation (create.cpp).
  // The file the new library is written to until it is complete.
  Str255 TempName;
  // Where rename does not replace (DOS), the old library's name while the
  // new one takes its place.
  Str255 BackupName;
  // DirName in full form with one trailing backslash, to recognise the
  // library and its temporary among the listed files, and (extraction too)
  // to hold every member's path in full form to 255 characters.
  Str255 FullDir;
  // The temporary has taken LibName's place.
  bool Finished;
  // The site of what failed once the new library was in place, which stays
  // pending to be told after the closing line; 0 for nothing.
  uint16_t LateSite;
  // The one member file open at a time.
  File MemberFile;
  // The old library, open while the directory is listed, so that it is
  // known under any name it has there.
  File OldLibrary;
  // The members by a hash of their names, so that telling two host files of
  // one DOS name apart costs one look per file, not one per member taken.
  // Extraction keeps the members it wrote here, to find a name repeated.
  uint8_t FirstWithHash[256];             // 0: none
  uint8_t NextWithHash[kMaxMembers + 1];  // 0: the last
  // The hash of each entry's name (PlainNameHash) as noted; entries 1 to
  // HashedNames hold plain names, no two alike. A directory packed again
  // over its library lists the names its entries hold, in their order:
  // such a file is then neither checked nor hashed a second time.
  uint8_t NameHash[kMaxMembers + 1];
  uint8_t HashedNames;

  // --- Extraction (extract.cpp).
  // The members that the names on the command line take.
  bool Taken[kMaxMembers + 1];
};

extern ProgramState Program;

// The state of a run that has not begun: nothing named, no file open,
// nothing pending; and the program's part of every stop in place.
void ResetProgram();

#endif  // MORVANE_TOOL_PROGRAM_H
